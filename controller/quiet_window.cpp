/*
 * Answers every page of a quiet run with a task that ends with OperationCancelled, so a flow that
 * would wait for a user stops instead. Progress percents go to the ForwardProgress bar, and close
 * runs the closed handler a single time.
 */
#include "controller/quiet_window.h"

#include "core/cancellation.h"

namespace lumo {

namespace {

// The co_return after the throw is never reached; it makes this a coroutine, so the exception
// travels inside the task rather than out of the call.
template <typename Answer> QCoro::Task<Answer> unanswered() {
    throw OperationCancelled();
    co_return Answer{};
}

QCoro::Task<> unansweredPage() {
    throw OperationCancelled();
    co_return;
}

} // namespace

void QuietWindow::setClosedHandler(std::function<void()> handler) {
    closedHandler = std::move(handler);
}

QCoro::Task<> QuietWindow::showLanguagePage() {
    return unansweredPage();
}

QCoro::Task<int> QuietWindow::showExpiredInstallerPage() {
    return unanswered<int>();
}

QCoro::Task<int> QuietWindow::showAlreadyInstalledPage() {
    return unanswered<int>();
}

QCoro::Task<> QuietWindow::showPreviousVersionInstalled(QString) {
    return unansweredPage();
}

QCoro::Task<bool> QuietWindow::askIfUserAgreeShareData() {
    return unanswered<bool>();
}

QCoro::Task<int> QuietWindow::showError(QString) {
    return unanswered<int>();
}

QCoro::Task<int> QuietWindow::showErrorDetailed(QString, QString, QString) {
    return unanswered<int>();
}

// Titles are not shown; only the percent reaches the bar.
void QuietWindow::showProgress(TextId, TextId, int percent) {
    setProgress(percent);
}

void QuietWindow::setProgress(int percent) {
    bar.advance(percent);
}

// The closed flag lets close run only once: a second call returns before the handler.
void QuietWindow::close() {
    if (closed)
        return;
    closed = true;
    if (closedHandler)
        closedHandler();
}

} // namespace lumo
