#pragma once

#include "core/cancellation.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace lumo {

// A transfer that receives nothing for this long fails like a dropped connection.
inline constexpr std::chrono::milliseconds defaultIdleTimeout{60000};

// The least a transfer must bring: `bytes` body bytes in each `window`, counted in consecutive
// windows from the request on. A slower one fails like a stalled one, so a server that sends a
// byte just often enough to beat the idle timeout cannot hold a run for ever. Zero bytes or a
// zero window switch the check off.
struct RateFloor {
    qint64 bytes = 0;
    std::chrono::milliseconds window{0};
};
// 1 KiB in 30 s: a transfer slower than that from its start fails 30 s after its request;
// one that slows down later fails at most 60 s (two windows) after it slowed down, since the
// window in which it slowed may still reach the floor.
inline constexpr qint64 defaultRateFloorBytes = 1024;
inline constexpr std::chrono::milliseconds defaultRateFloorWindow{30000};
inline constexpr RateFloor defaultRateFloor{defaultRateFloorBytes, defaultRateFloorWindow};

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
    RateFloor rateFloor = defaultRateFloor;

    // Starts a GET of uri; from byte `rangeStart` on when it is above 0.
    ReplyPointer get(qint64 rangeStart = 0) const;
    // Starts a GET of the request with this client's settings: no cache, no redirects, the
    // idle timeout and the rate floor.
    ReplyPointer get(QNetworkRequest request) const;
    // A client for the file whose address is this one's with `suffix` appended (a document's
    // signature beside it): same server, same credentials, so it takes the connection this
    // client left open instead of opening and securing another.
    HttpClient withSuffix(const QString& suffix) const;
};

HttpClient makeHttpClient(const QString& url,
                          std::chrono::milliseconds idleTimeout = defaultIdleTimeout,
                          RateFloor rateFloor = defaultRateFloor);

// The client of an address on a server (https or http); nothing for any other address, such
// as a folder's.
std::optional<HttpClient> serverClientFor(const QString& url);

// Waits until the network is released (see below), TLS is ready and the authorities of
// SSL_CERT_FILE are trusted; every request waits for it first.
QCoro::Task<> ensureCertificateTrust();

// Holds every request back until releaseNetwork(). A window holds the network until its first
// page is on screen: loading TLS and starting the transfer threads would compete with drawing
// it, and the requests lose nothing by starting a few milliseconds later. Without a hold,
// requests start at once. Both are called on the main thread.
void holdNetworkUntilReleased();
void releaseNetwork();

// Until the reply has finished; a cancellation aborts it. Resumes from the event loop, never
// inside the reply's own signal.
QCoro::Task<> waitUntilFinished(QNetworkReply& reply, CancellationToken token);

// Why a GET brought no usable answer, for the log. `code` is the HTTP status of an answer
// outside 2xx (300 and above), or, when no whole answer arrived, QNetworkReply's error number
// (below 200; a refused connection is 1, a closed one 2, one below the rate floor
// QNetworkReply::TimeoutError), or EMSGSIZE for an over-long body.
struct TransferFailure {
    int code = 0;
    QString message;
};

// A failed transfer raised to a caller that reports it.
class TransferError : public std::runtime_error {
public:
    explicit TransferError(TransferFailure failure);
    TransferFailure failure;
};

// The failure a finished reply stands for, given the body bytes that arrived; nothing for a
// whole 2xx answer.
std::optional<TransferFailure> transferFailure(const QNetworkReply& reply, qint64 receivedBytes);

// The body of a whole 2xx answer, or why there is none.
struct FetchedBody {
    std::optional<QByteArray> body;
    TransferFailure failure; // when there is no body
};

// GETs the client's address and yields the body of a 2xx answer, or the failure: a transport
// error, another status, a cancellation, or a body beyond the limit (documents are small; a
// hostile server must not fill the memory).
QCoro::Task<FetchedBody> fetchBodyOrFailure(HttpClient client, qint64 limit,
                                            CancellationToken token = {});
// The same, without the reason.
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
