#pragma once

#include "repository/http_client.h"
#include "ui/policy_link.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace lumo::ui {

class PolicyView;

// The privacy policy of the window: fetches the policy of the UI language, shows it at
// the earliest after a minimum time (so the loading animation is seen rather than flashed),
// caches every shown document, and falls back to the cache, to English, to the English
// cache and finally to the view's "No Connection" panel. Runs on the UI thread.
class PolicyController : public QObject {
    Q_OBJECT
public:
    using Dispatcher = std::function<void(std::function<void()>)>;

    static constexpr int retryLimit = 3;
    // Larger policy bodies are not read to the end; the policy is a few hundred kilobytes.
    static constexpr qint64 maxPolicyBytes = 8 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultMinimumDisplayDelay{1500};

    // `mainPanel` is the window's root; while it is gone every step stops. The view must
    // outlive the controller or be deleted with the main panel.
    PolicyController(PolicyView& view, QWidget* mainPanel, QObject* parent = nullptr);
    ~PolicyController() override;

    // The landing address the language code and ".html" are appended to.
    void setPolicyBase(QString base);
    const QString& policyBase() const { return base; }
    // How long after a response began to be processed its document shows at the earliest.
    void setMinimumDisplayDelay(std::chrono::milliseconds delay);
    // How completions reach the UI thread (the window's dispatchToUIThread); a queued call
    // by default.
    void setDispatcher(Dispatcher dispatcher);

    // The link entry points: counters reset, a request in the UI language, the pop-up open.
    void openFromLink(PolicyLinkSource source);
    // The Retry button of the error panel.
    void retry();

    void updatePrivacyPolicy(bool useEnglishLink);
    void handleNetworkFailure(const QString& cachePath, bool useEnglishLink,
                              const QString& requestKey);
    bool loadPrivacyPolicyFromCache(const QString& cachePath);
    // Stops the request in flight, including the reading and showing of its document.
    void cancelPolicyRequest();
    void resetRetryCounters();

    // The counter of a request key (0 when absent); for diagnostics and tests.
    int retryCount(const QString& requestKey) const;
    bool isRequestRunning() const;
    PolicyView* policyView() const;
    void closePopup();

private:
    struct Request;

    bool hasMainPanel(const char* label) const;
    int& counter(const QString& requestKey);
    void post(const char* label, std::function<void()> action);
    HttpClient& client();
    QCoro::Task<> runRequest(std::shared_ptr<Request> request);
    void onPolicyRequestCompleted(std::shared_ptr<Request> request);
    QCoro::Task<> onPrivacyPolicyLoaded(std::shared_ptr<Request> request, QString cachePath);
    // Shows the cache, or the error panel when there is no usable cache.
    void showCacheOrError(const QString& cachePath);
    void showErrorPanel();

    QPointer<PolicyView> view;
    QPointer<QWidget> mainPanel;
    QString base;
    std::chrono::milliseconds minimumDisplayDelay = defaultMinimumDisplayDelay;
    Dispatcher dispatcher;
    std::optional<HttpClient> httpClient;
    std::map<QString, int> retryCounters;
    std::shared_ptr<Request> currentPolicyRequest;
};

// Whether a non-empty cached policy exists for the current UI language.
bool hasCachedPolicy(QStringView base);

// Cuts the first block from "<script>(function" to the next "</script>", end included;
// other scripts, and a block without its end, stay.
void removeFirstScriptBlock(QString& html);

} // namespace lumo::ui
