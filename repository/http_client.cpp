#include "repository/http_client.h"

#include "core/one_shot_wait.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>

namespace lumo {

HttpClient makeHttpClient(const QString& url, std::chrono::milliseconds idleTimeout) {
    // Proxies come from http_proxy, https_proxy and no_proxy, as other Linux tools read them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    HttpClient result;
    result.idleTimeout = idleTimeout;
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

ReplyPointer HttpClient::get() const {
    QNetworkRequest request(uri);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(idleTimeout.count()));
    return ReplyPointer(client->get(request));
}

QCoro::Task<std::optional<QByteArray>> fetchBody(HttpClient client, qint64 limit,
                                                 CancellationToken token) {
    ReplyPointer reply = client.get();
    QByteArray body;
    bool tooLarge = false;
    auto finished = std::make_shared<OneShotWait>();
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&] {
        body += reply->readAll();
        if (body.size() > limit && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(),
                     [finished] { finished->answer(0); });
    const int subscription = token.subscribe([&reply] { reply->abort(); });
    co_await *finished;
    token.unsubscribe(subscription);
    if (!tooLarge)
        body += reply->readAll();
    if (tooLarge || body.size() > limit || token.isCancelled() || !isSuccessful(*reply))
        co_return std::nullopt;
    co_return body;
}

bool isSuccessful(const QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError)
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

} // namespace lumo
