#pragma once

#include "controller/abstract_window.h"
#include "controller/forward_progress.h"

#include <functional>

namespace lumo {

// The window of a quiet run: nothing is shown, so nothing of the toolkit's windowing, fonts or
// pictures is loaded. Progress follows the rules of the real window; a page would have nobody
// to answer it and ends cancelled at once.
class QuietWindow : public AbstractWindow {
public:
    // Called once when the window closes; the application ends there.
    void setClosedHandler(std::function<void()> handler);
    bool isClosed() const { return closed; }
    int progress() const { return bar.shown(); }

    QCoro::Task<> showLanguagePage() override;
    QCoro::Task<int> showExpiredInstallerPage() override;
    QCoro::Task<int> showAlreadyInstalledPage() override;
    QCoro::Task<> showPreviousVersionInstalled(QString version) override;
    QCoro::Task<bool> askIfUserAgreeShareData() override;
    QCoro::Task<int> showError(QString text) override;
    QCoro::Task<int> showErrorDetailed(QString title, QString text, QString hint) override;
    void showProgress(TextId title, TextId subtitle, int percent) override;
    void setProgress(int percent) override;
    void close() override;

private:
    ForwardProgress bar;
    std::function<void()> closedHandler;
    bool closed = false;
};

} // namespace lumo
