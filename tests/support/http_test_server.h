#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <utility>

namespace lumo::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// What the server answers on one path.
struct ScriptedResponse {
    int status = 200;
    // Sent as they are, after the status line; a Content-Length here replaces the true one.
    HeaderList headers;
    QByteArray body;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // Sends this many body bytes, then nothing more; the connection stays open.
    qint64 stallAfterBytes = -1;
    // Sends this many body bytes, then closes the connection.
    qint64 dropAfterBytes = -1;
    // Answers "Range: bytes=N-" and "bytes=N-M" with 206 (or 416 past the end).
    bool acceptRanges = false;
    // Repeats the body ("x" when empty) for ever. No Content-Length is sent unless the headers
    // name one, so the body ends only when a side closes the connection (or stallAfterBytes
    // or dropAfterBytes ends it). Ranges are ignored.
    bool endless = false;
    // Sends the answer, head included, trickleBytes at a time: the first piece at once, one
    // more every trickleInterval.
    qint64 trickleBytes = 0;
    std::chrono::milliseconds trickleInterval{0};
    // When set, a request without exactly these Basic credentials gets a 401 carrying
    // WWW-Authenticate: Basic, and only a request with them gets this response.
    QByteArray basicUser;
    QByteArray basicPassword;

    static ScriptedResponse ok(QByteArray body);
    static ScriptedResponse withStatus(int status, QByteArray body = {});
    static ScriptedResponse redirect(QByteArray location, int status = 302);
    bool requiresCredentials() const { return !basicUser.isEmpty() || !basicPassword.isEmpty(); }
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path with query, as in the request line
    QByteArray version;
    HeaderList headers;
    QByteArray body;

    // The first value of a header, its name compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QByteArray path() const; // target without the query
};

// An HTTP/1.1 server on a loopback address and a free port, run by this thread's event loop,
// answering as its script says. Plain or TLS with the test certificate.
class HttpTestServer {
public:
    enum class Security { Plain, Tls };
    enum class Address { IPv4, IPv6 };

    explicit HttpTestServer(Security security = Security::Plain, Address address = Address::IPv4);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // False (and the running test failed) when the server could not listen.
    bool isListening() const;
    QString errorString() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" + pathAndQuery, "https://" for TLS, "[::1]" for IPv6.
    QString urlString(const QString& pathAndQuery = QStringLiteral("/")) const;
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // A request matches its exact target first, then its path without the query. Several
    // responses are given in turn, the last one to every later request; unknown paths get 404.
    void setResponse(const QByteArray& pathOrTarget, ScriptedResponse response);
    void setResponses(const QByteArray& pathOrTarget, QList<ScriptedResponse> responses);
    void clearResponses();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsFor(const QByteArray& path) const;
    void clearRequests();
    // Connections accepted, and those still open.
    int acceptedConnections() const;
    int openConnections() const;
    // Closes every open connection at once, stalled ones included.
    void closeAllConnections();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A loopback port on which nothing listens: bound, read, and closed again.
quint16 closedLoopbackPort();

} // namespace lumo::test
