#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "ui/main_window.h"
#include "ui/page_text.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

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
    const int current = LocalizedStrings::instance().locale();
    for (int index = 0; index < uiLocaleCount; ++index) {
        QRadioButton* choice = makeRadioButton(languageDisplayName(index), grid);
        choice->setAccessibleName(choice->text());
        choice->setFixedHeight(languageRowHeight);
        choice->setChecked(index == current);
        connect(choice, &QRadioButton::toggled, this, [this, index, next](bool checked) {
            if (checked)
                onLocaleChanged(index, next);
        });
        gridLayout->addWidget(choice, index % languageRows, index / languageRows);
        choices.push_back(choice);
    }
    body->place(grid)
        .margin(88, 0, 88, 0)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel();
    body->place(next).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();

    // The note's links come with the agreement texts; until then it reads as plain text.
    if (hasMainPanel("showLanguagePage")) {
        body->place(ui->agreementNote)
            .margin(16, 0, 32, 24)
            .alignBottomWithPanel()
            .alignLeftWithPanel()
            .leftOf(next);
        ui->agreementNote->show();
    }

    QWidget* previous = nullptr;
    for (QRadioButton* choice : choices) {
        if (previous)
            QWidget::setTabOrder(previous, choice);
        previous = choice;
    }
    QWidget::setTabOrder(previous, next);
    choices[static_cast<std::size_t>(current)]->setFocus();

    onLocaleChanged(current, next);
    auto wait = startWaiting();
    answerOnClick(next, wait, 0);
    co_await answerOf(wait);
}

void MainWindow::onLocaleChanged(int index, QPushButton* nextButton) {
    if (!hasMainPanel("onLocaleChanged"))
        return;
    LocalizedStrings::instance().setLocale(index);
    ui->agreementNote->setText(withoutMarkup(text(TextId::agreementSentence)));
    ui->windowTitleText->setText(text(TextId::installerTitle));
    setWindowTitle(text(TextId::installerTitle));
    ui->pageTitle->setText(text(TextId::selectLanguage));
    setButtonText(nextButton, text(TextId::next), nextButtonWidth);
    updatePageLayout();
}

} // namespace lumo::ui
