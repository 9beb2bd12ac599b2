/*
 * Builds the two pages shown when the product is already on the machine. Each page is a coroutine:
 * it resets the page, sets the title and subtitle, places page buttons in the body panel and sets
 * focus. It then registers a wait and suspends until a button answers it. The first page answers
 * 0, 1 or 2 for open, repair or uninstall; the second only lets the flow continue.
 */
#include "core/one_shot_wait.h"
#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QLabel>
#include <QPushButton>

namespace lumo::ui {

namespace {

constexpr int stackedButtonWidth = 156;
// The version comes from the machine's records; a text far longer than any version would
// only push the page's button away, so it is cut.
constexpr qsizetype longestVersion = 64;

QString shownVersion(const QString& version) {
    if (version.size() <= longestVersion)
        return version;
    // A longer version keeps 63 characters and gains an ellipsis, so the shown text is exactly 64
    // characters long.
    return version.left(longestVersion - 1) + QChar(0x2026);
}

// Every "%1" of `sentence` becomes `version`, in one pass over the sentence: a "%1" inside
// the version itself stays as it is.
QString withVersion(const QString& sentence, const QString& version) {
    const QString marker = QStringLiteral("%1");
    QString result;
    qsizetype from = 0;
    // The search runs on the sentence, never on the result, and from skips past each marker. For
    // example, "A %1 B %1" with version "x%1" gives "A x%1 B x%1". A sentence with no marker is
    // copied whole.
    for (qsizetype found = sentence.indexOf(marker); found >= 0;
         found = sentence.indexOf(marker, from)) {
        result += QStringView(sentence).mid(from, found - from);
        result += version;
        from = found + marker.size();
    }
    result += QStringView(sentence).mid(from);
    return result;
}

} // namespace

QCoro::Task<int> MainWindow::showAlreadyInstalledPage() {
    resetPage();
    ui->pageTitle->setText(text(TextId::latestInstalled));
    ui->pageSubtitle->setText(text(TextId::selectAction));

    RelativePanel* body = ui->bodyPanel;
    QPushButton* open = makePageButton(text(TextId::openProduct), true, body);
    QPushButton* repair = makePageButton(text(TextId::repairApp), false, body);
    QPushButton* uninstall = makePageButton(text(TextId::uninstallProduct), false, body);
    body->place(open).margin(0, 0, 0, 16).alignTopWithPanel().centerHorizontallyInPanel();
    body->place(repair).margin(0, 0, 0, 16).below(open).centerHorizontallyInPanel();
    body->place(uninstall).margin(0, 0, 0, 16).below(repair).centerHorizontallyInPanel();
    // Each button is widened to its translated text, but never made narrower than 156.
    for (QPushButton* button : {open, repair, uninstall})
        fitButtonToText(button, stackedButtonWidth);
    chainTabOrder({open, repair, uninstall});
    setPageFocus(open);

    // startWaiting lays the page out and announces it. Clicks are queued, so wiring the answers
    // afterwards misses none.
    auto wait = startWaiting();
    answerOnClick(open, wait, 0);
    answerOnClick(repair, wait, 1);
    answerOnClick(uninstall, wait, 2);
    // Throws OperationCancelled instead of answering if the window closes first.
    co_return co_await answerOf(wait);
}

QCoro::Task<> MainWindow::showPreviousVersionInstalled(QString version) {
    resetPage();
    ui->pageTitle->setText(text(TextId::olderVersionInstalled));
    ui->pageSubtitle->setText(
        withVersion(text(TextId::uninstallOldAndInstall), shownVersion(version)));

    // The single Next button sits at the body's bottom-right corner, 16 from the right edge and 32
    // from the bottom.
    QPushButton* next = makePageButton(text(TextId::next), true, ui->bodyPanel);
    ui->bodyPanel->place(next).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    setPageFocus(next);

    auto wait = startWaiting();
    answerOnClick(next, wait, 0);
    co_await answerOf(wait);
}

} // namespace lumo::ui
