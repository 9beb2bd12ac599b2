#pragma once

#include "controller/abstract_window.h"
#include "controller/forward_progress.h"
#include "ui/policy_controller.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace lumo {
class OneShotWait;
}

namespace lumo::ui {

class EulaView;
class RelativePanel;
struct WindowElements;

// What lies under a point of the window, in the codes window managers use for frames.
enum HitCode : int {
    hitClient = 1,
    hitCaption = 2,
    hitMinimizeButton = 8,
    hitCloseButton = 20,
};

// The installer's one window: frameless, 880 x 520 device-independent pixels, with its own
// title bar, and the pages the controller awaits. Every operation runs on the UI thread,
// except dispatchToUIThread.
class MainWindow : public QWidget, public AbstractWindow {
    Q_OBJECT
public:
    static constexpr int logicalWidth = 880;
    static constexpr int logicalHeight = 520;
    static constexpr int titleBarHeight = 40;
    // The banner picture is 912 x 1440 pixels and fills the height below the title bar; its
    // width is fixed up front so the content area does not move when the picture arrives.
    static constexpr int bannerWidth = (logicalHeight - titleBarHeight) * 912 / 1440;
    // The pages' width, right of the banner.
    static constexpr int contentWidth = logicalWidth - bannerWidth;

    // cancelCleanup runs when the user confirms cancelling, before the window closes.
    explicit MainWindow(std::function<void()> cancelCleanup = {});
    ~MainWindow() override;

    // Called once when the window closes; the application ends there.
    void setClosedHandler(std::function<void()> handler);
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
    // Hides the window and ends the application; pages still waiting end cancelled.
    // Later calls do nothing.
    void close() override;

    // The area under a point given in global coordinates (a HitCode).
    int hitTest(QPoint globalPosition) const;
    // Shows the cancel confirmation over the current page.
    void onCloseRequested();
    // Queues `action` to run on the UI thread; callable from any thread.
    void dispatchToUIThread(std::function<void()> action);
    // A privacy-policy link was clicked: the policy pop-up opens and fetches the policy.
    void openPrivacyPolicy(PolicyLinkSource source);
    // The window's privacy-policy retrieval (its address, its timing, its state).
    PolicyController& privacyPolicy();
    // The vendor's web site ("https://host", no "/" at the end) that the terms and downloads
    // links lead to.
    void setSiteAddress(QString site);

Q_SIGNALS:
    // A page has been built and is on screen (or would be, in quiet mode).
    void pageShown();
    // The window has been drawn for the first time.
    void firstPainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleBar();
    void buildSkeleton();
    // The window's title and the names of its title-bar buttons, in the current language.
    void showWindowTexts();
    // Builds the confirmation's content; answers its "No" button, which gets focus.
    QPushButton* initCancelConfirmation();
    // "No": the page comes back with focus where it was.
    void hideCancelConfirmation();
    // The confirmation goes without an answer (an error page takes its place).
    void dismissCancelConfirmation();
    // The control focus goes to when the page shows (at once unless the page is covered).
    void setPageFocus(QWidget* widget);
    void updateHover(int hitCode);
    // Logs and answers false when the tree is gone (only while the window is destroyed).
    bool hasMainPanel(const char* operation) const;

    void resetPage();
    // The licence and privacy-policy pop-ups. Nobody sees them before the first page, so
    // they are built right after it has been painted, or at their first use if earlier.
    void initPopups();
    // Starts decoding the banner and the logo; right after the first paint.
    void loadPictures();
    EulaView& eulaView();
    void initPrivacyPolicy();
    void updatePageLayout();
    void onLocaleChanged(int index, QPushButton* nextButton);
    void initAgreementNote();
    // The licence pop-up, with the licence rendered once.
    void initEulaView();
    void onNoteLinkActivated(int index);
    // Rebuilds the note in the current language; its terms link gets a target once the
    // localized terms page has been checked.
    QCoro::Task<> updateNote();
    // The overlay of the error pages, emptied and shown over the content area.
    RelativePanel* openErrorOverlay();
    // Adds the warning icon and an inner panel for the texts, above `lowestButton`; the
    // texts go below the icon.
    std::pair<RelativePanel*, QWidget*>
    addWarningMessage(RelativePanel* overlay, QWidget* lowestButton, int iconBottomMargin);

    // A page's wait: shows the page (pageShown) and hands out its answer later.
    std::shared_ptr<OneShotWait> startWaiting();
    void answerOnClick(QAbstractButton* button, std::shared_ptr<OneShotWait> wait, int answer);
    QCoro::Task<int> answerOf(std::shared_ptr<OneShotWait> wait);

    std::unique_ptr<WindowElements> ui;
    // The tree's root as other threads see it.
    std::atomic<RelativePanel*> dispatchTarget{nullptr};
    std::function<void()> cancelCleanup;
    std::function<void()> closedHandler;
    std::vector<std::shared_ptr<OneShotWait>> pendingPages;
    ForwardProgress progress;
    bool closed = false;
    // The pop-ups and pictures are on their way (the first paint has happened).
    bool popupsQueued = false;
    // Declared last, so it goes first: its requests end before the elements they touch.
    std::unique_ptr<PolicyController> policy;
};

} // namespace lumo::ui
