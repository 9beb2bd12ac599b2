#include "repository/uri_check.h"

#include "repository/http_client.h"

#include <QNetworkRequest>
#include <random>

namespace lumo::hlp {

namespace {

QString pickUserAgent() {
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<std::size_t> index(0, checkUserAgents.size() - 1);
    return checkUserAgents[index(generator)].toString();
}

} // namespace

QCoro::Task<bool> checkUriAsync(QUrl uri, CancellationToken token) {
    token.throwIfCancelled();
    bool reachable = false;
    try {
        const HttpClient client = makeHttpClient(uri.toString(QUrl::FullyEncoded));
        co_await ensureCertificateTrust();
        if (token.isCancelled())
            co_return false;
        QNetworkRequest request(client.uri);
        request.setHeader(QNetworkRequest::UserAgentHeader, pickUserAgent());
        ReplyPointer reply = client.get(std::move(request));

        QNetworkReply* replyPointer = reply.get();
        qint64 received = 0;
        bool tooLarge = false;
        const auto drain = [replyPointer, &received, &tooLarge] {
            received += replyPointer->readAll().size();
            if (received > maxCheckedBodySize && !tooLarge) {
                tooLarge = true;
                replyPointer->abort();
            }
        };
        const QMetaObject::Connection reading =
            QObject::connect(replyPointer, &QIODevice::readyRead, replyPointer, drain);
        // A reply that already failed (an error status, say) is about to finish by itself;
        // aborting it as well would report a second error.
        const int subscription = token.subscribe([replyPointer] {
            if (replyPointer->error() == QNetworkReply::NoError)
                replyPointer->abort();
        });
        co_await waitUntilFinished(*replyPointer, {});
        token.unsubscribe(subscription);
        // The reply outlives this frame; its handler must not.
        QObject::disconnect(reading);
        // An aborted reply is closed; there is nothing left to read.
        if (!tooLarge && replyPointer->isOpen())
            drain();
        const int status =
            replyPointer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reachable = !tooLarge && replyPointer->error() == QNetworkReply::NoError && status == 200 &&
                    hasAnnouncedLength(*replyPointer, received);
    } catch (...) {
        reachable = false;
    }
    token.throwIfCancelled();
    co_return reachable;
}

} // namespace lumo::hlp
