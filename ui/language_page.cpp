/*
 * Builds the language page: one radio button per UI locale in a grid of six rows per column, the
 * agreement note and a Next button, then waits for Next. Checking a radio button switches the
 * locale at once through onLocaleChanged. That re-fonts and re-texts the window title, page title
 * and Next button and lays the window out again, so the page already reads in the chosen language
 * before Next is pressed.
 */
#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "ui/agreement_note.h"
#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace lumo::ui {

namespace {

constexpr int languageRows = 6;
constexpr int languageRowHeight = 24;
constexpr int nextButtonWidth = 124;

} // namespace

QCoro::Task<> MainWindow::showLanguagePage() {
    resetPage();
    ui->pageTitle->setText(text(TextId::selectLanguage));
    RelativePanel* body = ui->bodyPanel;

    auto* grid = new QWidget(body);
    grid->setObjectName(QStringLiteral("languageGrid"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setVerticalSpacing(8);
    gridLayout->setHorizontalSpacing(44);
    QPushButton* next = makePageButton(text(TextId::next), true, body);
    next->setObjectName(QStringLiteral("nextButton"));

    std::vector<QRadioButton*> choices;
    // The locale already chosen decides which radio button starts checked and which one takes
    // focus.
    const int current = LocalizedStrings::instance().locale();
    for (int index = 0; index < uiLocaleCount; ++index) {
        QRadioButton* choice = makeRadioButton(languageDisplayName(index), grid);
        // Each name in a face that has its script.
        choice->setFont(uiFontForLanguage(index, 12));
        choice->setAccessibleName(choice->text());
        choice->setFixedHeight(languageRowHeight);
        choice->setChecked(index == current);
        // toggled also fires for the button losing its check, so only the newly checked one
        // changes the locale.
        connect(choice, &QRadioButton::toggled, this, [this, index, next](bool checked) {
            if (checked)
                onLocaleChanged(index, next);
        });
        // The grid fills columns top to bottom: index 7 goes to row 1 of column 1.
        gridLayout->addWidget(choice, index % languageRows, index / languageRows);
        choices.push_back(choice);
    }
    // The names keep the page's margins of 88 when they fit; with a wider face (DejaVu, where
    // the system has no Noto Sans) they take what they need of them rather than be cut.
    const int side = std::clamp((contentWidth - grid->sizeHint().width()) / 2, 16, 88);
    body->place(grid)
        .margin(side, 0, side, 0)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel();

    LinkedTextBlock* note = ui->agreementNote;
    note->setFont(uiFont(12));
    note->setLineHeight(18);
    note->setTextColor(palette::grayText);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without the main panel, hasMainPanel logs a warning and the note is left unfilled.
    if (hasMainPanel("showLanguagePage"))
        updateNote();
    body->place(next).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    // Bounded on the right by Next, so a long note wraps instead of running under the button.
    body->place(note)
        .margin(16, 0, 32, 24)
        .alignBottomWithPanel()
        .alignLeftWithPanel()
        .leftOf(next);
    note->show();

    QWidget* previous = nullptr;
    for (QRadioButton* choice : choices) {
        if (previous)
            QWidget::setTabOrder(previous, choice);
        previous = choice;
    }
    // Tab runs through the languages in order, then the note, then Next.
    QWidget::setTabOrder(previous, note);
    QWidget::setTabOrder(note, next);
    // The current locale must be one of the listed indices, since it indexes choices directly.
    setPageFocus(choices[static_cast<std::size_t>(current)]);

    // setChecked ran before the toggled handlers were connected, so the current locale is applied
    // here once by hand.
    onLocaleChanged(current, next);
    auto wait = startWaiting();
    answerOnClick(next, wait, 0);
    co_await answerOf(wait);
}

void MainWindow::onLocaleChanged(int index, QPushButton* nextButton) {
    LocalizedStrings::instance().setLocale(index);
    if (hasMainPanel("onLocaleChanged"))
        updateNote();
    // Han characters are drawn the way the new language draws them.
    ui->windowTitleText->setFont(uiFont(13, QFont::DemiBold));
    ui->pageTitle->setFont(uiFont(16));
    showWindowTexts();
    ui->pageTitle->setText(text(TextId::selectLanguage));
    nextButton->setFont(uiFont(12, QFont::DemiBold));
    // A translated label can be longer, so the button is refitted, never narrower than 124.
    setButtonText(nextButton, text(TextId::next), nextButtonWidth);
    // Fonts and texts changed sizes, so the whole window is laid out again.
    updatePageLayout();
}

} // namespace lumo::ui
