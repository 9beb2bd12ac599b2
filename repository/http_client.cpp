#include "repository/http_client.h"

#include "core/one_shot_wait.h"
#include "core/repository_url.h"

#include <QAuthenticator>
#include <QCoroFuture>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>

namespace lumo {

namespace {

// Prepares TLS for the requests to come. Linux tools take extra certificate authorities from the
// bundle SSL_CERT_FILE names (a company's own authority, for example); Qt's TLS backend does not
// read that variable itself. The system's own bundle is skipped: Qt already trusts the system
// store, and parsing it again costs more than a tenth of a second.
void trustCertificateFileFromEnvironment() {
    // Loading the TLS library and its ciphers and certificate folders takes tens of
    // milliseconds; done here, off the UI thread, rather than in the first request.
    QSslConfiguration::defaultConfiguration();
    const QString bundle = QFileInfo(qEnvironmentVariable("SSL_CERT_FILE")).canonicalFilePath();
    if (bundle.isEmpty())
        return;
    for (const char* systemBundle :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/cert.pem", "/usr/lib/ssl/cert.pem"}) {
        if (bundle == QFileInfo(QString::fromLatin1(systemBundle)).canonicalFilePath())
            return;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(bundle);
    if (authorities.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Set on a reply that the rate floor aborted: the cause to report instead of Qt's own.
constexpr char tooSlowProperty[] = "lumo.tooSlow";

// Aborts the reply at the end of the first window that brought fewer body bytes than the
// floor. Qt's progress signal is throttled to a few per second, which shifts bytes into the
// next window at most; windows are far longer than that.
void enforceRateFloor(QNetworkReply* reply, RateFloor floor) {
    if (floor.bytes <= 0 || floor.window.count() <= 0)
        return;
    struct Count {
        qint64 lastReported = 0;
        qint64 total = 0;
        qint64 atWindowStart = 0;
    };
    auto count = std::make_shared<Count>();
    auto* timer = new QTimer(reply);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer,
                     [count](qint64 received, qint64) {
                         // The count starts again at 0 when Qt sends the request again (after an
                         // authentication challenge); only growth is counted.
                         count->total += std::max<qint64>(0, received - count->lastReported);
                         count->lastReported = received;
                     });
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timer, count, floor] {
        if (count->total - count->atWindowStart >= floor.bytes) {
            count->atWindowStart = count->total;
            return;
        }
        timer->stop();
        reply->setProperty(tooSlowProperty, QStringLiteral("fewer than %1 bytes in %2 ms")
                                                .arg(floor.bytes)
                                                .arg(floor.window.count()));
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(floor.window);
}

struct NetworkHold {
    bool held = false;
    QPromise<void> release;
};

NetworkHold& networkHold() {
    static NetworkHold hold;
    return hold;
}

} // namespace

void holdNetworkUntilReleased() {
    NetworkHold& hold = networkHold();
    if (hold.held)
        return;
    hold.held = true;
    hold.release = QPromise<void>();
    hold.release.start();
}

void releaseNetwork() {
    NetworkHold& hold = networkHold();
    if (!hold.held)
        return;
    hold.held = false;
    hold.release.finish();
}

QCoro::Task<> ensureCertificateTrust() {
    if (networkHold().held) {
        QFuture<void> released = networkHold().release.future();
        co_await released;
    }
    // Loaded once, off the calling thread, before the first request takes its configuration.
    static QFuture<void> loading = QtConcurrent::run(trustCertificateFileFromEnvironment);
    QFuture<void> future = loading;
    co_await future;
}

HttpClient makeHttpClient(const QString& url, std::chrono::milliseconds idleTimeout,
                          RateFloor rateFloor) {
    // Proxies come from http_proxy, https_proxy and no_proxy, as other Linux tools read them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    HttpClient result;
    result.idleTimeout = idleTimeout;
    result.rateFloor = rateFloor;
    result.uri = QUrl(url);
    result.client = std::make_shared<QNetworkAccessManager>();
    result.client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    if (!result.uri.password().isEmpty()) {
        const QString user = result.uri.userName(QUrl::FullyDecoded);
        const QString password = result.uri.password(QUrl::FullyDecoded);
        result.uri.setUserInfo(QString());
        QObject::connect(result.client.get(), &QNetworkAccessManager::authenticationRequired,
                         [user, password](QNetworkReply* reply, QAuthenticator* authenticator) {
                             // Offered once per request: credentials the server refused are not
                             // sent again.
                             if (reply->property("lumo.credentialsOffered").toBool())
                                 return;
                             reply->setProperty("lumo.credentialsOffered", true);
                             authenticator->setUser(user);
                             authenticator->setPassword(password);
                         });
    }
    return result;
}

std::optional<HttpClient> serverClientFor(const QString& url) {
    if (isHttpsUrl(url) || isHttpUrl(url))
        return makeHttpClient(url);
    return std::nullopt;
}

HttpClient HttpClient::withSuffix(const QString& suffix) const {
    HttpClient result = *this;
    result.uri.setPath(uri.path(QUrl::FullyEncoded) + suffix, QUrl::TolerantMode);
    return result;
}

ReplyPointer HttpClient::get(qint64 rangeStart) const {
    QNetworkRequest request(uri);
    if (rangeStart > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(rangeStart) + '-');
    return get(std::move(request));
}

ReplyPointer HttpClient::get(QNetworkRequest request) const {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Both bounds of a slow server sit here, so every request of this client has them.
    request.setTransferTimeout(static_cast<int>(idleTimeout.count()));
    ReplyPointer reply(client->get(request));
    enforceRateFloor(reply.get(), rateFloor);
    return reply;
}

QCoro::Task<> waitUntilFinished(QNetworkReply& reply, CancellationToken token) {
    auto finished = std::make_shared<OneShotWait>();
    // Queued: resuming inside the signal would let the caller delete the reply and its
    // manager while they are still emitting.
    QObject::connect(
        &reply, &QNetworkReply::finished, &reply, [finished] { finished->answer(0); },
        Qt::QueuedConnection);
    const int subscription = token.subscribe([&reply] { reply.abort(); });
    co_await *finished;
    token.unsubscribe(subscription);
}

namespace {

struct ReceivedReply {
    ReplyPointer reply;
    QByteArray body;
    bool tooLarge = false;
};

// GETs the client's address and keeps at most `limit` bytes of the body; a longer body aborts
// the transfer, so a hostile server cannot fill the memory.
QCoro::Task<ReceivedReply> receive(HttpClient client, qint64 limit, CancellationToken token) {
    co_await ensureCertificateTrust();
    ReceivedReply result{client.get(), {}, false};
    QNetworkReply* reply = result.reply.get();
    const QMetaObject::Connection reading =
        QObject::connect(reply, &QIODevice::readyRead, reply, [&result, reply, limit] {
            result.body += reply->readAll();
            if (result.body.size() > limit && !result.tooLarge) {
                result.tooLarge = true;
                reply->abort();
            }
        });
    co_await waitUntilFinished(*reply, token);
    // The reply outlives this frame; its handler must not.
    QObject::disconnect(reading);
    if (!result.tooLarge)
        result.body += reply->readAll();
    if (result.body.size() > limit)
        result.tooLarge = true;
    co_return result;
}

// Qt reports an HTTP error status as a reply error too; only the network and proxy errors
// (codes below 200) mean that no response arrived.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && int(error) < 200;
}

} // namespace

TransferError::TransferError(TransferFailure failure)
    : std::runtime_error(failure.message.toStdString())
    , failure(std::move(failure)) {}

std::optional<TransferFailure> transferFailure(const QNetworkReply& reply, qint64 receivedBytes) {
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (const QVariant tooSlow = reply.property(tooSlowProperty); tooSlow.isValid())
        return TransferFailure{int(QNetworkReply::TimeoutError), tooSlow.toString()};
    // Qt's texts for transport errors name at most the host; those for the other errors may
    // carry the whole address, which reaches the log only masked, so they are not used.
    if (isTransportError(error))
        return TransferFailure{int(error), reply.errorString()};
    if (!status.isValid()) {
        const QNetworkReply::NetworkError code =
            error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error;
        return TransferFailure{int(code), QStringLiteral("no answer")};
    }
    const int statusCode = status.toInt();
    if (statusCode < 200 || statusCode >= 300)
        return TransferFailure{statusCode, QStringLiteral("HTTP status %1").arg(statusCode)};
    if (error != QNetworkReply::NoError)
        return TransferFailure{int(error), QStringLiteral("transfer failed")};
    // The network layer may report a connection closed mid-body as a normal end.
    if (!hasAnnouncedLength(reply, receivedBytes))
        return TransferFailure{int(QNetworkReply::RemoteHostClosedError),
                               QStringLiteral("Connection closed")};
    return std::nullopt;
}

QCoro::Task<FetchedBody> fetchBodyOrFailure(HttpClient client, qint64 limit,
                                            CancellationToken token) {
    ReceivedReply received = co_await receive(std::move(client), limit, token);
    if (received.tooLarge)
        co_return FetchedBody{std::nullopt,
                              {EMSGSIZE, QStringLiteral("answer longer than %1 bytes").arg(limit)}};
    if (token.isCancelled())
        co_return FetchedBody{
            std::nullopt,
            {int(QNetworkReply::OperationCanceledError), QStringLiteral("cancelled")}};
    if (std::optional<TransferFailure> failure =
            transferFailure(*received.reply, received.body.size()))
        co_return FetchedBody{std::nullopt, std::move(*failure)};
    co_return FetchedBody{std::move(received.body), {}};
}

QCoro::Task<std::optional<QByteArray>> fetchBody(HttpClient client, qint64 limit,
                                                 CancellationToken token) {
    QCoro::Task<FetchedBody> fetch = fetchBodyOrFailure(std::move(client), limit, std::move(token));
    FetchedBody fetched = co_await std::move(fetch);
    co_return std::move(fetched.body);
}

QCoro::Task<FetchedResponse> fetchResponse(HttpClient client, qint64 limit,
                                           CancellationToken token) {
    ReceivedReply received = co_await receive(std::move(client), limit, token);
    FetchedResponse result;
    if (received.tooLarge) {
        result.outcome = FetchedResponse::Outcome::TooLarge;
        co_return result;
    }
    const QVariant status = received.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (token.isCancelled() || !status.isValid() || isTransportError(received.reply->error()) ||
        !hasAnnouncedLength(*received.reply, received.body.size()))
        co_return result;
    result.outcome = FetchedResponse::Outcome::Received;
    result.status = status.toInt();
    result.body = std::move(received.body);
    co_return result;
}

bool hasAnnouncedLength(const QNetworkReply& reply, qint64 receivedBytes) {
    // A compressed body is announced in its compressed length; only a plain one can be counted.
    if (reply.hasRawHeader("Content-Encoding"))
        return true;
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return !announced.isValid() || announced.toLongLong() == receivedBytes;
}

bool isSuccessful(const QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError)
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

} // namespace lumo
