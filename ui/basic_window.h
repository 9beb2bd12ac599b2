#pragma once

#include "controller/abstract_window.h"
#include "core/one_shot_wait.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace lumo {

// A plain window that shows each page with standard widgets. It stays hidden in quiet mode.
class BasicWindow : public QWidget, public AbstractWindow {
    Q_OBJECT
public:
    // cancelCleanup runs when the user confirms cancelling, before the window closes.
    explicit BasicWindow(std::function<void()> cancelCleanup = {});
    ~BasicWindow() override;

    // Called once when the window closes; the application ends there.
    void setClosedHandler(std::function<void()> handler) { closedHandler = std::move(handler); }
    bool isClosed() const { return closed; }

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

    // Shows the cancel confirmation over the current page.
    void onCloseRequested();

Q_SIGNALS:
    // A page has been built and is on screen (or would be, in quiet mode).
    void pageShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void resetPage();
    std::shared_ptr<OneShotWait> newOneShotWait();
    QWidget* addButton(const QString& text, std::function<void()> onClick);
    QCoro::Task<int> waitFor(std::shared_ptr<OneShotWait> wait);

    std::function<void()> cancelCleanup;
    std::function<void()> closedHandler;
    std::vector<std::shared_ptr<OneShotWait>> pendingPages;
    bool closed = false;

    QLabel* pageTitle = nullptr;
    QLabel* pageSubtitle = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QWidget* buttonRow = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressCaption = nullptr;
    QWidget* cancelPanel = nullptr;
};

} // namespace lumo
