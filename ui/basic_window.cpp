/*
 * Implements the installer's pages with standard widgets in one fixed window whose title,
 * subtitle, body, progress bar, caption and button row are built once and refilled page by page.
 * Each asking page clears the previous one through resetPage, fills the body and buttons,
 * registers a OneShotWait in pendingPages and suspends until a button's queued handler answers it.
 * Closing, through the confirmed cancel or the destructor, abandons every wait still pending.
 * showProgress is the one page that waits for nothing; setProgress then only moves its bar
 * forward.
 */
#include "ui/basic_window.h"

#include "core/localized_strings.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lumo {

namespace {

const QString& text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

// Link markers become plain words here; this window shows no links.
QString withoutMarkup(QString value) {
    // Strips the markers whole and keeps what they enclose, so "Read <<the terms>> now" becomes
    // "Read the terms now"; trimmed then drops spaces left at either end.
    static const QRegularExpression markup(QStringLiteral("<<|>>|</?b>|</?span>"));
    return value.remove(markup).trimmed();
}

QLabel* wrappedLabel(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setWordWrap(true);
    // Plain text, so a message holding "<" or a tag shows literally instead of being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

BasicWindow::BasicWindow(std::function<void()> cancelCleanup)
    : cancelCleanup(std::move(cancelCleanup)) {
    setWindowTitle(text(TextId::installerTitle));
    setFixedSize(880, 520);
    auto* layout = new QVBoxLayout(this);
    pageTitle = new QLabel(this);
    pageTitle->setAlignment(Qt::AlignCenter);
    pageTitle->setWordWrap(true);
    QFont titleFont = pageTitle->font();
    titleFont.setPointSize(16);
    pageTitle->setFont(titleFont);
    pageSubtitle = new QLabel(this);
    pageSubtitle->setAlignment(Qt::AlignCenter);
    pageSubtitle->setWordWrap(true);
    body = new QWidget(this);
    bodyLayout = new QVBoxLayout(body);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressCaption = new QLabel(this);
    buttonRow = new QWidget(this);
    buttonRow->setLayout(new QHBoxLayout);
    buttonRow->layout()->setAlignment(Qt::AlignRight);
    layout->addWidget(pageTitle);
    layout->addWidget(pageSubtitle);
    // Stretch 1 gives the body all spare height; the other rows keep their natural sizes.
    layout->addWidget(body, 1);
    layout->addWidget(progressBar);
    layout->addWidget(progressCaption);
    layout->addWidget(buttonRow);
    resetPage();
}

BasicWindow::~BasicWindow() {
    // The list is swapped out before the loop, so an abandon that reaches back into pendingPages
    // cannot disturb the iteration.
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

void BasicWindow::resetPage() {
    pageTitle->clear();
    pageSubtitle->clear();
    // takeAt(0) until it returns null empties the layout; both the widget and its layout item are
    // deleted, so no control of the last page survives.
    while (QLayoutItem* item = bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem* item = buttonRow->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    progressBar->hide();
    progressCaption->hide();
    // Answered waits are dropped so the list does not grow page by page; unanswered ones stay for
    // close to abandon.
    std::erase_if(pendingPages, [](const auto& wait) { return wait->isSettled(); });
}

std::shared_ptr<OneShotWait> BasicWindow::newOneShotWait() {
    auto wait = std::make_shared<OneShotWait>();
    pendingPages.push_back(wait);
    // Every page that waits announces itself here; showProgress, which waits for nothing, emits
    // pageShown itself.
    Q_EMIT pageShown();
    return wait;
}

QWidget* BasicWindow::addButton(const QString& label, std::function<void()> onClick) {
    auto* button = new QPushButton(label, buttonRow);
    button->setAccessibleName(label);
    // Queued: the answer lets the flow build the next page, which deletes this button.
    connect(button, &QPushButton::clicked, this, std::move(onClick), Qt::QueuedConnection);
    buttonRow->layout()->addWidget(button);
    button->setDefault(true);
    return button;
}

QCoro::Task<int> BasicWindow::waitFor(std::shared_ptr<OneShotWait> wait) {
    co_return co_await *wait;
}

QCoro::Task<> BasicWindow::showLanguagePage() {
    resetPage();
    pageTitle->setText(text(TextId::installerTitle));
    pageSubtitle->setText(text(TextId::selectLanguage));
    auto* group = new QButtonGroup(body);
    // Twelve buttons, ids 0 to 11, one per language index; the one equal to the current locale
    // starts checked.
    for (int index = 0; index < 12; ++index) {
        auto* choice = new QRadioButton(languageDisplayName(index), body);
        choice->setChecked(index == LocalizedStrings::instance().locale());
        group->addButton(choice, index);
        bodyLayout->addWidget(choice);
    }
    bodyLayout->addWidget(wrappedLabel(withoutMarkup(text(TextId::agreementSentence)), body));
    auto wait = newOneShotWait();
    addButton(text(TextId::next), [group, wait] {
        // The locale changes only on the first answer and only with a choice made, since checkedId
        // is -1 when no button is checked.
        if (!wait->isSettled() && group->checkedId() >= 0)
            LocalizedStrings::instance().setLocale(group->checkedId());
        wait->answer(0);
    });
    co_await waitFor(wait);
}

QCoro::Task<int> BasicWindow::showExpiredInstallerPage() {
    resetPage();
    pageTitle->setText(text(TextId::installerTitle));
    bodyLayout->addWidget(wrappedLabel(withoutMarkup(text(TextId::installerExpired)), body));
    auto wait = newOneShotWait();
    addButton(text(TextId::ok), [wait] { wait->answer(0); });
    co_return co_await waitFor(wait);
}

QCoro::Task<int> BasicWindow::showAlreadyInstalledPage() {
    resetPage();
    pageTitle->setText(text(TextId::latestInstalled));
    pageSubtitle->setText(text(TextId::selectAction));
    auto wait = newOneShotWait();
    // Answers 0 open, 1 repair, 2 uninstall, in the order the buttons are added.
    addButton(text(TextId::openProduct), [wait] { wait->answer(0); });
    addButton(text(TextId::repairApp), [wait] { wait->answer(1); });
    addButton(text(TextId::uninstallProduct), [wait] { wait->answer(2); });
    co_return co_await waitFor(wait);
}

QCoro::Task<> BasicWindow::showPreviousVersionInstalled(QString version) {
    resetPage();
    pageTitle->setText(text(TextId::olderVersionInstalled));
    // arg fills the text's lowest-numbered placeholder, such as %1, with the version.
    pageSubtitle->setText(text(TextId::uninstallOldAndInstall).arg(version));
    auto wait = newOneShotWait();
    addButton(text(TextId::next), [wait] { wait->answer(0); });
    co_await waitFor(wait);
}

QCoro::Task<bool> BasicWindow::askIfUserAgreeShareData() {
    resetPage();
    pageTitle->setText(text(TextId::beforeWeStart));
    pageSubtitle->setText(text(TextId::selectAction));
    auto* share = new QRadioButton(withoutMarkup(text(TextId::shareDataOffer)), body);
    auto* later = new QRadioButton(text(TextId::decideLater), body);
    // Preselected, so Next without a change answers 0 and the task returns false.
    later->setChecked(true);
    bodyLayout->addWidget(share);
    bodyLayout->addWidget(later);
    bodyLayout->addWidget(wrappedLabel(text(TextId::dataUsageDetails), body));
    auto wait = newOneShotWait();
    addButton(text(TextId::next), [share, wait] { wait->answer(share->isChecked() ? 1 : 0); });
    co_return co_await waitFor(wait) == 1;
}

QCoro::Task<int> BasicWindow::showError(QString message) {
    resetPage();
    pageTitle->setText(text(TextId::installationFailed));
    bodyLayout->addWidget(wrappedLabel(message, body));
    auto wait = newOneShotWait();
    // 1 asks for the logs, 0 is a plain acknowledgement; the caller receives the number.
    addButton(text(TextId::openLogs), [wait] { wait->answer(1); });
    addButton(text(TextId::ok), [wait] { wait->answer(0); });
    co_return co_await waitFor(wait);
}

QCoro::Task<int> BasicWindow::showErrorDetailed(QString title, QString message, QString hint) {
    resetPage();
    pageTitle->setText(title);
    bodyLayout->addWidget(wrappedLabel(message, body));
    bodyLayout->addWidget(wrappedLabel(hint, body));
    auto wait = newOneShotWait();
    addButton(text(TextId::ok), [wait] { wait->answer(0); });
    co_return co_await waitFor(wait);
}

// Replaces the page with no buttons and sets the bar to any percent, even lower than before;
// setProgress afterwards only raises it, so with the bar at 70 a setProgress(50) leaves 70.
void BasicWindow::showProgress(TextId title, TextId subtitle, int percent) {
    resetPage();
    pageTitle->setText(text(title));
    progressCaption->setText(text(subtitle));
    progressBar->setValue(percent);
    progressBar->show();
    progressCaption->show();
    Q_EMIT pageShown();
}

void BasicWindow::setProgress(int percent) {
    // The bar never goes back.
    if (percent > progressBar->value())
        progressBar->setValue(percent);
}

void BasicWindow::close() {
    if (closed)
        return;
    // Set first, so a second call, from closedHandler or anywhere else, returns at once, and
    // closeEvent accepts from here on.
    closed = true;
    hide();
    if (closedHandler)
        closedHandler();
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

void BasicWindow::onCloseRequested() {
    if (closed)
        return;
    // Drops a panel left from an earlier request, so pressing Escape twice shows one panel;
    // deleting null does nothing.
    delete cancelPanel;
    cancelPanel = new QWidget(this);
    cancelPanel->setAutoFillBackground(true);
    // Covers the whole window with a filled background, hiding the page beneath without destroying
    // it.
    cancelPanel->setGeometry(rect());
    auto* layout = new QVBoxLayout(cancelPanel);
    layout->addStretch();
    auto* question = wrappedLabel(text(TextId::confirmCancel), cancelPanel);
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    auto* answers = new QHBoxLayout;
    auto* yes = new QPushButton(text(TextId::yes), cancelPanel);
    auto* no = new QPushButton(text(TextId::no), cancelPanel);
    yes->setAccessibleName(yes->text());
    no->setAccessibleName(no->text());
    answers->addStretch();
    answers->addWidget(yes);
    answers->addWidget(no);
    layout->addLayout(answers);
    layout->addStretch();
    connect(no, &QPushButton::clicked, this, [this] {
        // deleteLater rather than delete, because the panel owns the button whose click is being
        // handled.
        cancelPanel->hide();
        cancelPanel->deleteLater();
        cancelPanel = nullptr;
    });
    // Queued like the page buttons, so the clean-up and close run after the click handler has
    // returned.
    connect(
        yes, &QPushButton::clicked, this,
        [this] {
            if (cancelCleanup) {
                try {
                    cancelCleanup();
                } catch (...) {
                    // Clean-up is best effort; the window closes regardless.
                }
            }
            close();
        },
        Qt::QueuedConnection);
    cancelPanel->show();
    cancelPanel->raise();
    // Focus on No, so Space on the fresh panel keeps the installation going.
    no->setFocus();
}

void BasicWindow::closeEvent(QCloseEvent* event) {
    // After close() a close request is accepted, so the window really goes.
    if (closed) {
        event->accept();
        return;
    }
    // The user's close only asks; the confirmation decides.
    event->ignore();
    onCloseRequested();
}

void BasicWindow::keyPressEvent(QKeyEvent* event) {
    // Escape never closes directly; it opens the same confirmation as the window's close button.
    if (event->key() == Qt::Key_Escape) {
        onCloseRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lumo
