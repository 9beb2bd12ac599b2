/*
 * Fetches the privacy policy over HTTP for the policy pop-up and falls back step by step when that
 * fails. A link click or the retry button resets the retry counters and calls updatePrivacyPolicy.
 * That call cancels the running request, shows the loading state and counts the attempt under its
 * key. It then starts runRequest, which waits only for the response head and sorts the result into
 * cancelled, an HTTP status, or a transport error. onPolicyRequestCompleted posts the next step
 * through the dispatcher. A 2xx status goes to onPrivacyPolicyLoaded, which reads the bounded
 * body, shows it and caches it. A localized 404 retries in English, and other failures go to
 * handleNetworkFailure, which tries the cache, then English, then the error panel. Each Request's
 * token and settled flag make stale steps return without touching the view.
 */
#include "ui/policy_controller.h"

#include "core/cancellable_sleep.h"
#include "core/cancellation.h"
#include "core/localized_strings.h"
#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "core/repository_url.h"
#include "documents/policy_address.h"
#include "documents/policy_cache.h"
#include "ui/policy_view.h"
#include "ui/ui_thread_dispatch.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumo::ui {

namespace {

// Retry counters are kept per key, so the localized address and the English address each get their
// own retryLimit attempts.
const QString localeRequestKey = u"locale_request"_s;
const QString englishRequestKey = u"english_request"_s;
// What the network layer may hold of a body nobody reads yet; beyond it the transfer waits.
constexpr qint64 replyBufferSize = 256 * 1024;

// The status attribute becomes valid once the head has been parsed. This is how an HTTP answer
// with any code, 404 included, is told apart from a transfer that ended without one.
bool hasStatusCode(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Until the status line and headers have arrived, or the transfer has ended without them.
QCoro::Task<> waitForResponseHead(QNetworkReply& reply, CancellationToken token) {
    // Needed because signals already emitted will not come again: without this early return the
    // wait would never be answered.
    if (reply.isFinished() || hasStatusCode(reply))
        co_return;
    // Shared, so that the handlers held by the connections keep the wait alive whatever order they
    // run in.
    auto arrived = std::make_shared<OneShotWait>();
    // Queued, so the caller may release the reply as soon as it resumes.
    QObject::connect(
        &reply, &QNetworkReply::metaDataChanged, &reply,
        [arrived, &reply] {
            if (hasStatusCode(reply))
                arrived->answer(0);
        },
        Qt::QueuedConnection);
    QObject::connect(
        &reply, &QNetworkReply::finished, &reply, [arrived] { arrived->answer(0); },
        Qt::QueuedConnection);
    // Cancelling aborts the reply, which ends it and so answers the wait through the finished
    // handler.
    const int subscription = token.subscribe([&reply] { reply.abort(); });
    co_await *arrived;
    // The callback holds a reference to the reply, so it must be gone before the caller may
    // release the reply.
    token.unsubscribe(subscription);
}

// Any outcome other than complete leaves bytes empty (see the end of readBody).
struct BodyRead {
    enum class Outcome { complete, tooLarge, failed, cancelled };
    Outcome outcome = Outcome::complete;
    QByteArray bytes;
};

// The rest of the body of a reply whose head has arrived, bounded by `limit`: a longer body
// stops the transfer.
QCoro::Task<BodyRead> readBody(QNetworkReply* reply, qint64 limit, CancellationToken token) {
    BodyRead result;
    if (!reply) {
        result.outcome = BodyRead::Outcome::failed;
        co_return result;
    }
    // Appends whatever is buffered and stops for good after the first non-complete outcome. With a
    // limit of 1000, chunks of 600 and then 500 make 1100, so the outcome is tooLarge, the bytes
    // are dropped and the transfer is aborted.
    auto take = [&result, reply, limit] {
        if (result.outcome != BodyRead::Outcome::complete)
            return;
        result.bytes += reply->readAll();
        if (result.bytes.size() > limit) {
            result.outcome = BodyRead::Outcome::tooLarge;
            result.bytes.clear();
            reply->abort();
        }
    };
    // Collects bytes buffered before the connection exists, whose readyRead may already have been
    // emitted.
    take();
    if (!reply->isFinished() && result.outcome == BodyRead::Outcome::complete) {
        const QMetaObject::Connection reading =
            QObject::connect(reply, &QIODevice::readyRead, reply, take);
        co_await waitUntilFinished(*reply, token);
        // The reply outlives this frame; its handler must not.
        QObject::disconnect(reading);
        // Picks up anything that arrived after the last readyRead was handled.
        take();
    }
    // Cancellation takes precedence over every other outcome. A read that looked complete still
    // counts as failed on a network error, or when hasAnnouncedLength rejects the byte count.
    if (token.isCancelled())
        result.outcome = BodyRead::Outcome::cancelled;
    else if (result.outcome == BodyRead::Outcome::complete &&
             (reply->error() != QNetworkReply::NoError ||
              !hasAnnouncedLength(*reply, result.bytes.size())))
        result.outcome = BodyRead::Outcome::failed;
    if (result.outcome != BodyRead::Outcome::complete)
        result.bytes.clear();
    co_return result;
}

} // namespace

// One attempt at fetching one address. It is shared by the coroutine frames and the posted
// callbacks, which check its token and settled flag before acting.
struct PolicyController::Request {
    enum class Status { started, completed, canceled, error };

    HttpClient client;
    QString cachePath;
    bool useEnglishLink = false;
    QString requestKey;
    CancellationToken token;
    ReplyPointer reply;
    Status status = Status::started;
    int httpStatus = 0;
    // Its document shown, or its failure handed on.
    bool settled = false;

    // A request stops running once it is settled or cancelled. cancelPolicyRequest then leaves it
    // alone.
    bool isRunning() const { return !settled && !token.isCancelled(); }
};

PolicyController::PolicyController(PolicyView& view, QWidget* mainPanel, QObject* parent)
    : QObject(parent)
    , view(&view)
    , mainPanel(mainPanel)
    , base(defaultPolicyBase.toString()) {
    // By default, steps are queued onto this object's thread. setDispatcher can replace this, for
    // example for tests.
    dispatcher = [this](std::function<void()> action) { queueOnThreadOf(this, std::move(action)); };
    connect(&view, &PolicyView::retryClicked, this, &PolicyController::retry);
}

PolicyController::~PolicyController() {
    // Its frames see the cancellation and leave this object alone.
    if (currentPolicyRequest)
        currentPolicyRequest->token.cancel();
}

void PolicyController::setPolicyBase(QString value) {
    base = std::move(value);
}

void PolicyController::setMinimumDisplayDelay(std::chrono::milliseconds delay) {
    // Negative delays are clamped to zero, so the later subtraction never asks for a negative
    // sleep.
    minimumDisplayDelay = std::max(delay, std::chrono::milliseconds(0));
}

void PolicyController::setDispatcher(Dispatcher value) {
    // An empty function is ignored, so dispatcher is never empty when post calls it.
    if (value)
        dispatcher = std::move(value);
}

bool PolicyController::hasMainPanel(const char* label) const {
    if (mainPanel && view)
        return true;
    logWarning("{} called but main panel is null, exiting", label);
    return false;
}

// operator[] creates the key with zero on first use; retryCount looks it up without inserting.
int& PolicyController::counter(const QString& requestKey) {
    return retryCounters[requestKey];
}

int PolicyController::retryCount(const QString& requestKey) const {
    const auto found = retryCounters.find(requestKey);
    return found == retryCounters.end() ? 0 : found->second;
}

bool PolicyController::isRequestRunning() const {
    return currentPolicyRequest && currentPolicyRequest->isRunning();
}

void PolicyController::post(const char* label, std::function<void()> action) {
    // The QPointer drops the action if the controller was destroyed before the queued call ran.
    // The label names the step in the warning when the view is gone.
    dispatcher([self = QPointer<PolicyController>(this), label, action = std::move(action)] {
        if (!self || !self->hasMainPanel(label))
            return;
        action();
    });
}

HttpClient& PolicyController::client() {
    // Made on the first click: the window opens without waiting for the network stack.
    if (!httpClient)
        httpClient = makeHttpClient(base);
    return *httpClient;
}

// Only the agreement-note path checks the panel up front; updatePrivacyPolicy checks it again for
// both sources.
void PolicyController::openFromLink(PolicyLinkSource source) {
    if (source == PolicyLinkSource::agreementNote) {
        logInfo("Privacy policy link clicked in agreement note");
        logInfo("Retry counters reset for privacy link click");
        if (!hasMainPanel("policyLink click"))
            return;
    } else {
        logInfo("Privacy policy link clicked in share data section");
        logInfo("Retry counters reset for privacy link click");
    }
    resetRetryCounters();
    updatePrivacyPolicy(false);
    // After the request has started, so the pop-up opens on the loading animation.
    if (view)
        view->openPopup();
}

void PolicyController::retry() {
    logInfo("Retry button clicked - starting privacy policy download");
    logInfo("Retry counters reset for manual retry attempt");
    resetRetryCounters();
    updatePrivacyPolicy(false);
}

// While the key's counter is below retryLimit, a new request starts. Once it reaches the limit,
// the cached copy is shown, or the error panel if there is none. Any exception is logged and
// swallowed.
void PolicyController::updatePrivacyPolicy(bool useEnglishLink) {
    try {
        logInfo("updatePrivacyPolicy called with useEnglishLink={}", useEnglishLink);
        if (!hasMainPanel("updatePrivacyPolicy"))
            return;
        const QString uri =
            policyUrl(useEnglishLink ? 0 : LocalizedStrings::instance().locale(), base);
        const QString cachePath = policyCacheFilePath(uri);
        const QString& requestKey = useEnglishLink ? englishRequestKey : localeRequestKey;
        const int count = counter(requestKey);
        logInfo("Policy URL: {}, requestKey: {}, retryCount: {}", maskedUrl(uri), requestKey,
                count);

        if (count < retryLimit) {
            // Cancelling may finish the old request's frames, which is why the panel is checked
            // again right after.
            cancelPolicyRequest();
            if (!hasMainPanel("updatePrivacyPolicy after cancellation"))
                return;
            logInfo("Starting HTTP request to: {}", maskedUrl(uri));
            view->showLoading();
            // Counted before the request runs, so every started attempt uses up part of the key's
            // budget, English fallbacks included.
            ++counter(requestKey);

            auto request = std::make_shared<Request>();
            // Each request holds its own HttpClient value, copied from the shared one, so setting
            // uri below leaves the shared client unchanged.
            request->client = client();
            // Credentials in the address are answered on request by the client, never sent
            // unasked.
            QUrl address(uri);
            address.setUserInfo({});
            request->client.uri = address;
            request->cachePath = cachePath;
            request->useEnglishLink = useEnglishLink;
            request->requestKey = requestKey;
            // Stored before runRequest starts, so a cancel during the certificate step still
            // reaches this request's token.
            currentPolicyRequest = request;
            // The returned task is not awaited; the request runs on by itself.
            runRequest(std::move(request));
            return;
        }

        logWarning("Retry limit reached for {}. Using final fallback", requestKey);
        logInfo("Final fallback: attempting cache load for {}", cachePath);
        if (!hasMainPanel("handleFinalFallback"))
            return;
        view->hideLoading();
        if (loadPrivacyPolicyFromCache(cachePath)) {
            logInfo("Successfully loaded from cache");
            return;
        }
        logWarning("Cache failed, showing error UI");
        if (!hasMainPanel("handleFinalFallback"))
            return;
        // An empty document makes the view show its error panel, the same call showErrorPanel
        // makes.
        view->renderPolicy({});
    } catch (...) {
        logWarning("Exception in updatePrivacyPolicy");
    }
}

QCoro::Task<> PolicyController::runRequest(std::shared_ptr<Request> request) {
    // The awaits below may outlive the controller; self turns null if it is destroyed.
    const QPointer<PolicyController> self(this);
    co_await ensureCertificateTrust();
    // When cancelled during the certificate step, no reply is ever made. The cancelled branch
    // below is tested first, so the null reply is never dereferenced.
    if (!request->token.isCancelled()) {
        request->reply = request->client.get();
        request->reply->setReadBufferSize(replyBufferSize);
        co_await waitForResponseHead(*request->reply, request->token);
    }
    // The window is gone: nobody is left to tell.
    if (!self)
        co_return;
    if (request->token.isCancelled()) {
        request->status = Request::Status::canceled;
    } else if (hasStatusCode(*request->reply)) {
        request->status = Request::Status::completed;
        request->httpStatus =
            request->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    } else {
        request->status = Request::Status::error;
    }
    onPolicyRequestCompleted(std::move(request));
}

// Cancelled does nothing; 2xx posts the success path; a 404 on the localized address posts an
// English retry. Everything else, including an English 404, other statuses and transport errors,
// goes to postFailure.
void PolicyController::onPolicyRequestCompleted(std::shared_ptr<Request> request) {
    auto postFailure = [this, request](const char* label) {
        // Only the body of a success is read.
        request->reply.reset();
        post(label, [this, request] {
            // Checked again inside the posted action, since a cancel can happen between posting
            // and running.
            if (request->token.isCancelled())
                return;
            // Settled first: handleNetworkFailure may start a new request, and cancelPolicyRequest
            // must then see this one as finished instead of cancelling it.
            request->settled = true;
            handleNetworkFailure(request->cachePath, request->useEnglishLink, request->requestKey);
        });
    };
    try {
        if (request->status == Request::Status::canceled) {
            logInfo("HTTP request was cancelled");
            return;
        }
        if (request->status == Request::Status::completed) {
            const int status = request->httpStatus;
            if (status >= 200 && status < 300) {
                logInfo("HTTP request succeeded, processing content");
                post("updatePrivacyPolicy success callback", [this, request] {
                    if (request->token.isCancelled())
                        return;
                    // The loading task is not awaited, so the counters are reset without waiting
                    // for the document to be shown.
                    onPrivacyPolicyLoaded(request, request->cachePath);
                    resetRetryCounters();
                });
                return;
            }
            if (!request->useEnglishLink && status == 404) {
                logInfo("404 error, trying English version");
                request->reply.reset();
                // The English attempt goes through updatePrivacyPolicy, so it is counted under
                // englishRequestKey and the localized request is marked settled before the new one
                // replaces it.
                post("updatePrivacyPolicy 404 retry", [this, request] {
                    if (request->token.isCancelled())
                        return;
                    request->settled = true;
                    updatePrivacyPolicy(true);
                });
                return;
            }
        }
    } catch (...) {
        logWarning("Exception in completion handler");
        postFailure("updatePrivacyPolicy exception handler");
        return;
    }
    postFailure("updatePrivacyPolicy network failure");
}

// Reads the body, strips the first script block, holds the loading animation for the minimum
// delay, converts and shows the document, then writes it to the cache. A broken transfer is
// handled as a network failure. A body that is too large or empty falls back to the cache or the
// error panel, without trying English.
QCoro::Task<> PolicyController::onPrivacyPolicyLoaded(std::shared_ptr<Request> request,
                                                      QString cachePath) {
    logInfo("onPrivacyPolicyLoaded called for file: {}", cachePath);
    if (!hasMainPanel("onPrivacyPolicyLoaded"))
        co_return;
    // The clock starts before the body read, so the minimum delay includes download time. With a
    // delay of 500 ms and content ready at 120 ms, the wait is 380 ms.
    QElapsedTimer clock;
    clock.start();
    const QPointer<PolicyController> self(this);
    const CancellationToken token = request->token;
    // Copied into the frame because members cannot be read once the controller is destroyed during
    // an await.
    const std::chrono::milliseconds minimumDelay = minimumDisplayDelay;

    BodyRead body = co_await readBody(request->reply.get(), maxPolicyBytes, token);
    if (!self || token.isCancelled())
        co_return;
    if (body.outcome == BodyRead::Outcome::failed) {
        // A transfer that broke off is a network failure like any other: the cache, then
        // the English document, then the error panel.
        logWarning("Failed to read privacy policy content. Handling it as a network failure.");
        request->settled = true;
        request->reply.reset();
        if (!hasMainPanel("onPrivacyPolicyLoaded read failure"))
            co_return;
        handleNetworkFailure(cachePath, request->useEnglishLink, request->requestKey);
        co_return;
    }
    if (body.outcome == BodyRead::Outcome::tooLarge) {
        logWarning("Privacy policy content is larger than {} bytes. Attempting to load from "
                   "local storage.",
                   maxPolicyBytes);
        request->settled = true;
        request->reply.reset();
        if (!hasMainPanel("onPrivacyPolicyLoaded read failure"))
            co_return;
        view->hideLoading();
        showCacheOrError(cachePath);
        co_return;
    }
    request->reply.reset();

    // Whatever charset the response declares; damaged sequences become U+FFFD.
    QString text = QString::fromUtf8(body.bytes);
    body.bytes.clear();
    logInfo("Downloaded {} characters of privacy policy content", text.size());
    if (text.isEmpty()) {
        logWarning("Downloaded content is empty. Attempting to load from local storage.");
        request->settled = true;
        if (!hasMainPanel("onPrivacyPolicyLoaded empty content"))
            co_return;
        view->hideLoading();
        showCacheOrError(cachePath);
        co_return;
    }
    // Runs before the timing check, so its cost also counts toward the minimum delay.
    removeFirstScriptBlock(text);

    const qint64 elapsed = clock.elapsed();
    if (elapsed < minimumDelay.count()) {
        const qint64 wait = minimumDelay.count() - elapsed;
        logInfo("Content ready in {} ms, waiting additional {} ms for animation visibility",
                elapsed, wait);
        try {
            // A cancelled sleep ends the load quietly, without touching the view.
            co_await sleepFor(std::chrono::milliseconds(wait), token);
        } catch (const OperationCancelled&) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
    }
    if (!hasMainPanel("onPrivacyPolicyLoaded resume foreground") ||
        !hasMainPanel("onPrivacyPolicyLoaded UI operations"))
        co_return;

    // Converted on a pool thread: a large document must not stall the window.
    QElapsedTimer parsing;
    parsing.start();
    bool result = false;
    try {
        PreparedPolicy prepared = co_await view->preparePolicy(text);
        if (!self || token.isCancelled() || !hasMainPanel("onPrivacyPolicyLoaded UI operations"))
            co_return;
        result = view->showPolicy(std::move(prepared));
    } catch (...) {
        logWarning("Failed to parse privacy policy (from network content for {}) due to unknown "
                   "exception.",
                   cachePath);
        result = false;
    }
    logInfo("Network content loadFromString result: {}", result);
    logInfo("HTML parsing completed in {} ms, result: {}", parsing.elapsed(), result);
    // Settled whether or not showing succeeded; a failed conversion still ends this request.
    request->settled = true;
    if (!hasMainPanel("onPrivacyPolicyLoaded hideLoading"))
        co_return;
    view->hideLoading();

    if (!result) {
        logWarning("Failed to load/parse network privacy policy for {} into UI. Attempting to "
                   "load from local cache.",
                   cachePath);
        // When the network document cannot be shown, the cached copy is tried instead.
        loadPrivacyPolicyFromCache(cachePath);
        co_return;
    }
    logInfo("Successfully loaded privacy policy from network");
    // Only a document that was shown successfully is written to the cache.
    if (!cachePath.isEmpty()) {
        logInfo("Saving policy content to cache file: {}", cachePath);
        co_await writePolicyCacheFile(std::move(text), cachePath);
    }
}

// Tries the cache, then the English address, then the error panel. English is tried only after a
// localized failure and while the localized key's counter is below retryLimit. updatePrivacyPolicy
// then checks the English counter itself.
void PolicyController::handleNetworkFailure(const QString& cachePath, bool useEnglishLink,
                                            const QString& requestKey) {
    logInfo("Handling network failure for {}", requestKey);
    if (!hasMainPanel("handleNetworkFailure"))
        return;
    view->hideLoading();
    if (loadPrivacyPolicyFromCache(cachePath)) {
        logInfo("Successfully loaded from cache after network failure");
        return;
    }
    if (!useEnglishLink && retryCount(requestKey) < retryLimit) {
        logInfo("Retrying with English version");
        updatePrivacyPolicy(true);
        return;
    }
    logWarning("All strategies exhausted, showing error UI");
    showErrorPanel();
}

// Answers false for a missing or empty file, a render the view rejects, or an exception. The
// caller decides whether the error panel follows.
bool PolicyController::loadPrivacyPolicyFromCache(const QString& cachePath) {
    logInfo("Loading from cache: {}", cachePath);
    if (!hasMainPanel("loadPrivacyPolicyFromCache"))
        return false;
    const QString text = readPolicyCacheFile(cachePath);
    if (text.isEmpty()) {
        logWarning("Cache file empty or not found");
        return false;
    }
    if (!hasMainPanel("loadPrivacyPolicyFromCache before UI operations"))
        return false;
    try {
        const bool result = view->renderPolicy(text);
        logInfo("Cache content loaded successfully: {}", result);
        return result;
    } catch (...) {
        logWarning("Unknown exception loading cached policy");
        return false;
    }
}

void PolicyController::showCacheOrError(const QString& cachePath) {
    if (loadPrivacyPolicyFromCache(cachePath))
        return;
    // Without this the pop-up would stay blank: neither a document nor the error panel.
    logWarning("Cache failed, showing error UI");
    showErrorPanel();
}

void PolicyController::showErrorPanel() {
    if (hasMainPanel("showErrorPanel"))
        view->renderPolicy({});
}

void PolicyController::cancelPolicyRequest() {
    if (!currentPolicyRequest || !currentPolicyRequest->isRunning())
        return;
    logInfo("Cancelling ongoing policy request");
    // Kept alive here: cancelling may finish the frames that hold the other references.
    const std::shared_ptr<Request> request = std::exchange(currentPolicyRequest, nullptr);
    try {
        request->token.cancel();
    } catch (...) {
        logWarning("Exception while cancelling policy request");
    }
}

PolicyView* PolicyController::policyView() const {
    return view;
}

void PolicyController::closePopup() {
    if (view)
        view->close();
}

void PolicyController::resetRetryCounters() {
    retryCounters.clear();
}

// Looks only at the cache file for the current locale's address, not the English one.
bool hasCachedPolicy(QStringView base) {
    const QString uri = policyUrl(LocalizedStrings::instance().locale(), base);
    return !readPolicyCacheFile(policyCacheFilePath(uri)).isEmpty();
}

// Removes the first block from "<script>(function" through the next "</script>". In
// "a<script>(function(){})</script>b", start is 1 and end is 23, so 31 characters are removed,
// leaving "ab". Without both markers, the text stays unchanged.
void removeFirstScriptBlock(QString& html) {
    static constexpr QStringView startMarker = u"<script>(function";
    static constexpr QStringView endMarker = u"</script>";
    const qsizetype start = html.indexOf(startMarker);
    if (start < 0)
        return;
    const qsizetype end = html.indexOf(endMarker, start);
    if (end < 0)
        return;
    html.remove(start, end + endMarker.size() - start);
}

} // namespace lumo::ui
