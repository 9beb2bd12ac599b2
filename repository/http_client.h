#pragma once

#include "core/cancellation.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lumo {

// A transfer that receives nothing for this long fails like a dropped connection.
inline constexpr std::chrono::milliseconds defaultIdleTimeout{60000};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// An HTTP client for one address: no cache, no automatic redirects, the address's user
// information taken out of the request and offered only when the server asks for it,
// proxies from the environment, the system's certificate authorities.
struct HttpClient {
    QUrl uri; // without user information
    std::shared_ptr<QNetworkAccessManager> client;
    std::chrono::milliseconds idleTimeout = defaultIdleTimeout;

    // Starts a GET of uri; from byte `rangeStart` on when it is above 0.
    ReplyPointer get(qint64 rangeStart = 0) const;
};

HttpClient makeHttpClient(const QString& url,
                          std::chrono::milliseconds idleTimeout = defaultIdleTimeout);

// Waits until TLS is ready and the authorities of SSL_CERT_FILE are trusted; every request
// waits for it first.
QCoro::Task<> ensureCertificateTrust();

// Until the reply has finished; a cancellation aborts it. Resumes from the event loop, never
// inside the reply's own signal.
QCoro::Task<> waitUntilFinished(QNetworkReply& reply, CancellationToken token);

// GETs the client's address and yields the body of a 2xx answer, or nothing: on failure,
// on cancellation, or when the body grows beyond the limit (documents are small; a hostile
// server must not fill the memory).
QCoro::Task<std::optional<QByteArray>> fetchBody(HttpClient client, qint64 limit,
                                                 CancellationToken token = {});

// What one GET brought back, whatever its status.
struct FetchedResponse {
    enum class Outcome {
        Received,   // a whole response arrived; `status` and `body` hold it
        NoResponse, // no connection, a transfer cut short or timed out, a cancellation
        TooLarge,   // the body grew beyond the limit and the transfer was stopped
    };
    Outcome outcome = Outcome::NoResponse;
    int status = 0;
    QByteArray body;
};

// GETs the client's address and yields the response even when its status is an error, for
// services whose answer lies in the body. The body is bounded as in fetchBody.
QCoro::Task<FetchedResponse> fetchResponse(HttpClient client, qint64 limit,
                                           CancellationToken token = {});

// True for a 2xx status; anything else, a transport error included, is a failure.
bool isSuccessful(const QNetworkReply& reply);

// False when the server announced a length and a different number of body bytes arrived:
// the network layer may report a connection closed mid-body as a normal end.
bool hasAnnouncedLength(const QNetworkReply& reply, qint64 receivedBytes);

} // namespace lumo
