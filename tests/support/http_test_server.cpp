/*
 * Runs a scripted HTTP/1.1 server on a loopback port, plain or TLS, for tests. Each accepted
 * socket becomes a Connection that parses requests one at a time, records them in the shared
 * ServerState, and answers from the route registered for the exact target, or else for the path
 * without its query. A route's responses are served in turn, and the last one repeats. Answers go
 * out in chunks driven by the socket's written-bytes signals and can be delayed, ranged, endless,
 * trickled, stalled or cut off. Connections erase themselves from the shared list when destroyed,
 * and the server aborts and deletes any still open.
 */
#include "tests/support/http_test_server.h"

#include "tests/support/test_certificates.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace lumo::test {

namespace {

// A header block longer than this gets 431, a Content-Length above maxRequestBodyBytes gets 413,
// and chunkBytes is both the largest single write in pump and the least size an endless pattern is
// doubled to.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
constexpr qint64 maxRequestBodyBytes = 16 * 1024 * 1024;
constexpr qint64 chunkBytes = 64 * 1024;
// Refills the socket while less than this is queued, so big bodies never block the loop.
constexpr qint64 queuedBytesLimit = 256 * 1024;

// Unknown codes get the generic phrase "Status", so the status line stays well formed.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Matches names case-insensitively and returns the first match; an absent header and an empty one
// both give an empty array, so presence checks use hasHeaderNamed.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeaderNamed(const HeaderList& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Both bounds are inclusive byte offsets.
struct ByteRange {
    qint64 first = 0;
    qint64 last = -1; // -1: to the end
};

// "bytes=N-" or "bytes=N-M"; anything else is ignored, as a server may.
std::optional<ByteRange> parseRange(const QByteArray& value) {
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes="))
        return std::nullopt;
    const QByteArray rangeText = trimmed.mid(6);
    const qsizetype dash = rangeText.indexOf('-');
    // dash <= 0 rejects a missing dash and suffix ranges like "bytes=-500"; a comma means several
    // ranges. For example "bytes=100-199" gives 100..199, and "bytes=100-" gives first 100, last
    // -1.
    if (dash <= 0 || rangeText.contains(','))
        return std::nullopt;
    bool ok = false;
    ByteRange range;
    range.first = rangeText.left(dash).toLongLong(&ok);
    if (!ok || range.first < 0)
        return std::nullopt;
    const QByteArray last = rangeText.mid(dash + 1);
    if (!last.isEmpty()) {
        range.last = last.toLongLong(&ok);
        // A last bound beyond the body is accepted here and clipped to the body size in answer.
        if (!ok || range.last < range.first)
            return std::nullopt;
    }
    return range;
}

// served counts the answers used; next() clamps to the last entry, so with 2 responses and served
// 5 it returns index 1. It needs a non-empty list, which responseFor checks first.
struct Route {
    QList<ScriptedResponse> responses;
    qsizetype served = 0;

    const ScriptedResponse& next() const {
        return responses[std::min(served, responses.size() - 1)];
    }
};

} // namespace

ScriptedResponse ScriptedResponse::ok(QByteArray body) {
    ScriptedResponse response;
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::withStatus(int status, QByteArray body) {
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Only status and Location are set; the body is empty, so answer adds Content-Length 0.
ScriptedResponse ScriptedResponse::redirect(QByteArray location, int status) {
    ScriptedResponse response;
    response.status = status;
    response.headers.emplaceBack("Location", std::move(location));
    return response;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    return headerValue(headers, name);
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    return hasHeaderNamed(headers, name);
}

// "/a?x=1" gives "/a"; a target without '?' is returned whole.
QByteArray RecordedRequest::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

namespace {

class Connection;

// What the server and its connections share.
struct ServerState {
    QHash<QByteArray, Route> routes;
    QList<RecordedRequest> requests;
    // QPointer turns null once a Connection is deleted; the Connection destructor also erases its
    // entry.
    std::vector<QPointer<Connection>> connections;
    int accepted = 0;

    // The response for a request, advancing its route's turn when `consume`.
    std::optional<ScriptedResponse> responseFor(const RecordedRequest& request, bool consume) {
        auto route = routes.find(request.target);
        if (route == routes.end())
            route = routes.find(request.path());
        if (route == routes.end() || route->responses.isEmpty())
            return std::nullopt;
        ScriptedResponse response = route->next();
        if (consume)
            ++route->served;
        return response;
    }
};

// One client connection: reads requests one after the other and writes each answer in
// chunks as the socket drains.
class Connection : public QObject {
public:
    Connection(ServerState* server, QTcpSocket* socket);
    ~Connection() override;

    // abort drops any unsent bytes and closes at once, without waiting for the peer.
    void closeNow() { socket->abort(); }

private:
    // Finish frees the connection for the next request, Stall keeps it busy for good after the
    // bytes, and Drop disconnects after them.
    enum class AfterBody { Finish, Stall, Drop };
    // How an answer's bytes go out: all as the socket drains, or a few at a time.
    struct Pacing {
        bool endless = false;
        qint64 trickleBytes = 0;
        std::chrono::milliseconds trickleInterval{0};
    };

    void onReadyRead();
    void processNext();
    void answer(const RecordedRequest& request, const ScriptedResponse& response);
    // A short complete answer with its true Content-Length.
    void sendText(int status, HeaderList headers, const QByteArray& text, bool headOnly);
    // Writes the head, then the body bytes [first, end) as the socket drains.
    void send(int status, const HeaderList& headers, QByteArray content, qint64 first, qint64 end,
              AfterBody after, Pacing pacing);
    void pump();
    void trickle();
    // Writes at most `budget` bytes of what is left of the head, then of the body.
    qint64 writeSome(qint64 budget);
    // next and end are absolute offsets: into body, or into the repeated pattern when the body is
    // endless.
    bool hasMore() const { return !head.isEmpty() || next < end; }
    void finishIfDone();
    void failRequest(int status);
    qint64 queuedBytes() const;

    ServerState* server;
    QTcpSocket* socket;
    QByteArray input;
    // True from a parsed request until its answer is done; meanwhile new bytes only pile up in
    // input.
    bool busy = false;
    bool closeAfterResponse = false;

    QByteArray head; // what is left to send of it
    QByteArray body; // an endless body: whole copies of its pattern
    qint64 patternSize = 0;
    bool endlessBody = false;
    qint64 next = 0;
    qint64 end = 0;
    AfterBody afterBody = AfterBody::Finish;
    // Above 0, the timer paces the answer and pump stays idle.
    qint64 trickleBytes = 0;
    QTimer trickleTimer;
};

Connection::Connection(ServerState* server, QTcpSocket* socket)
    : server(server)
    , socket(socket) {
    // The connection owns the socket, so deleting it also deletes the socket.
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &Connection::onReadyRead);
    // Each written chunk refills the queue; TLS sockets also signal when encrypted bytes leave,
    // since those are counted as queued too.
    connect(socket, &QIODevice::bytesWritten, this, &Connection::pump);
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        connect(secure, &QSslSocket::encryptedBytesWritten, this, &Connection::pump);
    // A closed peer leads to deletion; the destructor then erases this connection from the
    // server's list.
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    connect(&trickleTimer, &QTimer::timeout, this, &Connection::trickle);
    // Data may have arrived before the connection was taken from the server.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Connection::onReadyRead);
}

Connection::~Connection() {
    auto& list = server->connections;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// For TLS the encrypted buffer is added, so the limit covers everything still waiting to go out.
qint64 Connection::queuedBytes() const {
    qint64 queued = socket->bytesToWrite();
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        queued += secure->encryptedBytesToWrite();
    return queued;
}

// While busy, input only grows; finishIfDone goes back to processNext once the answer is done.
void Connection::onReadyRead() {
    input += socket->readAll();
    if (!busy)
        processNext();
}

// A malformed stream cannot be parsed further, so the connection stays busy and closes after this
// answer.
void Connection::failRequest(int status) {
    closeAfterResponse = true;
    busy = true;
    sendText(status, {}, reasonPhrase(status) + '\n', false);
}

void Connection::processNext() {
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The head ends at the first blank line. Size is checked both while waiting for it and once it
    // is found.
    const qsizetype headerEnd = input.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (input.size() > maxHeaderBytes)
            failRequest(431);
        return;
    }
    if (headerEnd > maxHeaderBytes) {
        failRequest(431);
        return;
    }
    // Splitting on '\n' and trimming removes the '\r', so lines ended by "\r\n" or "\n" both work.
    const QList<QByteArray> lines = input.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Needs exactly three space-separated parts, such as "GET /a HTTP/1.1".
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        failRequest(400);
        return;
    }
    RecordedRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon or an empty name is rejected.
        if (colon <= 0) {
            failRequest(400);
            return;
        }
        request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    qint64 bodyLength = 0;
    if (request.hasHeader("Content-Length")) {
        bool ok = false;
        bodyLength = request.header("Content-Length").toLongLong(&ok);
        if (!ok || bodyLength < 0 || bodyLength > maxRequestBodyBytes) {
            // A number too large gives 413; a non-number or a negative length gives 400, for
            // example "abc" gives 400 and "20000000" gives 413.
            failRequest(ok && bodyLength > 0 ? 413 : 400);
            return;
        }
    } else if (request.hasHeader("Transfer-Encoding")) {
        failRequest(400); // no client here sends chunked requests
        return;
    }
    // With headerEnd 100 and a length of 10, it waits until input holds 114 bytes.
    if (input.size() < headerEnd + 4 + bodyLength)
        return; // the rest of the body is still on its way
    request.body = input.mid(headerEnd + 4, bodyLength);
    // Only this request is removed, so pipelined requests stay in input for later.
    input.remove(0, headerEnd + 4 + bodyLength);

    closeAfterResponse = request.version == "HTTP/1.0" ||
                         request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    busy = true;
    // Requests are recorded before routing, so ones answered with 404 or 401 are recorded too.
    server->requests.append(request);
    const bool headOnly = request.method == "HEAD";

    const std::optional<ScriptedResponse> response = server->responseFor(request, false);
    if (!response) {
        sendText(404, {}, "Not found\n", headOnly);
        return;
    }
    // The header must hold the scheme "Basic" in any case, then the base64 of "user:password"; a
    // mismatch gets a 401 challenge and the route keeps its turn.
    if (response->requiresCredentials()) {
        const QByteArray expected =
            (response->basicUser + ':' + response->basicPassword).toBase64();
        const QByteArray given = request.header("Authorization");
        const qsizetype space = given.indexOf(' ');
        const bool accepted = space > 0 &&
                              given.left(space).compare("Basic", Qt::CaseInsensitive) == 0 &&
                              given.mid(space + 1).trimmed() == expected;
        if (!accepted) {
            sendText(401, {{"WWW-Authenticate", "Basic realm=\"lumo-test\""}},
                     "Authentication required\n", headOnly);
            return;
        }
    }
    // The turn is taken now, before any delay, so another connection asking meanwhile gets the
    // next response.
    server->responseFor(request, true);
    if (response->delay.count() > 0) {
        // The lambda holds copies, since request and response are locals here; the timer is tied
        // to this, so it never fires once the connection is deleted.
        QTimer::singleShot(response->delay, this,
                           [this, request, response = *response] { answer(request, response); });
    } else {
        answer(request, *response);
    }
}

// The header carries the text's full length even for HEAD, which sends no body bytes.
void Connection::sendText(int status, HeaderList headers, const QByteArray& text, bool headOnly) {
    headers.emplaceBack("Content-Length", QByteArray::number(text.size()));
    send(status, headers, text, 0, headOnly ? 0 : text.size(), AfterBody::Finish, Pacing{});
}

// Works out the inclusive byte span [first, last], the status and the headers, then where the body
// stops and what follows it.
void Connection::answer(const RecordedRequest& request, const ScriptedResponse& response) {
    const bool headOnly = request.method == "HEAD";
    const Pacing pacing{response.endless, response.trickleBytes, response.trickleInterval};
    const qint64 size = response.body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    int status = response.status;
    HeaderList headers = response.headers;
    if (response.endless)
        last = std::numeric_limits<qint64>::max() - 1;
    if (response.acceptRanges && !response.endless) {
        headers.emplaceBack("Accept-Ranges", "bytes");
        const std::optional<ByteRange> range =
            status == 200 ? parseRange(request.header("Range")) : std::nullopt;
        if (range && range->first >= size) {
            headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
            sendText(416, headers, {}, headOnly);
            return;
        }
        if (range) {
            status = 206;
            first = range->first;
            // With a 10-byte body, "bytes=2-50" gives 206, "Content-Range: bytes 2-9/10" and a
            // Content-Length of 8.
            if (range->last >= 0)
                last = std::min(range->last, size - 1);
            headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                     QByteArray::number(last) + '/' +
                                                     QByteArray::number(size));
        }
    }
    // A scripted Content-Length is kept as given, even when it differs from the bytes sent.
    if (!hasHeaderNamed(headers, "Content-Length") && !response.endless)
        headers.emplaceBack("Content-Length", QByteArray::number(last + 1 - first));

    // For HEAD the body ends where it starts, so only the head goes out while its headers still
    // describe the full body.
    qint64 bodyEnd = headOnly ? first : last + 1;
    AfterBody after = AfterBody::Finish;
    // Drop wins over Stall when both are set; both count from first, so with first 100 and drop 5,
    // bytes 100 to 104 go out before the disconnect.
    if (response.dropAfterBytes >= 0) {
        after = AfterBody::Drop;
        bodyEnd = std::min(bodyEnd, first + response.dropAfterBytes);
    } else if (response.stallAfterBytes >= 0) {
        after = AfterBody::Stall;
        bodyEnd = std::min(bodyEnd, first + response.stallAfterBytes);
    }
    send(status, headers, response.body, first, bodyEnd, after, pacing);
}

void Connection::send(int status, const HeaderList& headers, QByteArray content, qint64 first,
                      qint64 bodyEnd, AfterBody after, Pacing pacing) {
    head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (closeAfterResponse)
        head += "Connection: close\r\n";
    head += "\r\n";
    body = std::move(content);
    endlessBody = pacing.endless;
    // An empty endless body repeats "x".
    if (endlessBody) {
        if (body.isEmpty())
            body = "x";
        patternSize = body.size();
        // Doubling keeps whole copies, so position i holds the pattern's byte i % patternSize.
        while (body.size() < chunkBytes)
            body += body;
    }
    next = first;
    end = bodyEnd;
    afterBody = after;
    trickleBytes = pacing.trickleBytes;
    // The timer sends the later pieces; calling trickle right away sends the first one now.
    if (trickleBytes > 0) {
        trickleTimer.start(pacing.trickleInterval);
        trickle();
        return;
    }
    pump();
}

// A short write of the head leaves the head non-empty, so no body bytes follow in the same call.
qint64 Connection::writeSome(qint64 budget) {
    qint64 written = 0;
    if (!head.isEmpty()) {
        const qint64 length = std::min<qint64>(budget, head.size());
        written = socket->write(head.constData(), length);
        if (written <= 0)
            return 0;
        head.remove(0, written);
    }
    if (written < budget && head.isEmpty() && next < end) {
        // With patternSize 3 and next 7, at is 1; the length is capped at the buffer's end, and
        // since it holds whole copies, the bytes from at continue the pattern.
        const qint64 at = endlessBody ? next % patternSize : next;
        const qint64 length = std::min<qint64>({budget - written, end - next, body.size() - at});
        const qint64 sent = socket->write(body.constData() + at, length);
        if (sent <= 0)
            return written;
        next += sent;
        written += sent;
    }
    return written;
}

// Fills the socket up to queuedBytesLimit, then waits for the next bytes-written signal to call it
// again.
void Connection::pump() {
    if (!busy || trickleBytes > 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (hasMore() && queuedBytes() < queuedBytesLimit) {
        if (writeSome(chunkBytes) <= 0)
            return;
    }
    finishIfDone();
}

// Each tick writes at most trickleBytes; the timer stops once the connection is idle or gone.
void Connection::trickle() {
    if (!busy || socket->state() != QAbstractSocket::ConnectedState) {
        trickleTimer.stop();
        return;
    }
    writeSome(trickleBytes);
    finishIfDone();
}

// A stalled answer leaves busy set, so pump and trickle do nothing and any further input is never
// parsed.
void Connection::finishIfDone() {
    if (hasMore())
        return;
    trickleTimer.stop();
    if (afterBody == AfterBody::Stall)
        return; // a stalled answer keeps the connection busy: nothing more is read or sent
    trickleBytes = 0;
    busy = false;
    body.clear();
    // disconnectFromHost lets queued bytes go out before the socket closes.
    if (afterBody == AfterBody::Drop || closeAfterResponse) {
        socket->disconnectFromHost();
        return;
    }
    // Goes on with any requests already pipelined behind this one.
    if (!input.isEmpty())
        processNext();
}

} // namespace

// Extends ServerState, so each Connection gets a pointer to the same routes, requests and list.
struct HttpTestServer::Private : ServerState {
    Security security = Security::Plain;
    Address address = Address::IPv4;
    std::unique_ptr<QTcpServer> listener;
    QString error;

    // One signal may stand for several sockets, so the loop takes all that are waiting.
    void accept() {
        while (QTcpSocket* socket = listener->nextPendingConnection()) {
            ++accepted;
            connections.emplace_back(new Connection(this, socket));
        }
    }
};

HttpTestServer::HttpTestServer(Security security, Address address)
    : d(std::make_unique<Private>()) {
    d->security = security;
    d->address = address;
    if (security == Security::Tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(testServerSslConfiguration());
        d->listener = std::move(server);
    } else {
        d->listener = std::make_unique<QTcpServer>();
    }
    // The listener is the context, so the lambda is disconnected when the listener is destroyed.
    QObject::connect(d->listener.get(), &QTcpServer::pendingConnectionAvailable, d->listener.get(),
                     [this] { d->accept(); });
    const QHostAddress host =
        address == Address::IPv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port; port() reports it.
    if (!d->listener->listen(host, 0)) {
        d->error = QStringLiteral("cannot listen on %1: %2")
                       .arg(host.toString(), d->listener->errorString());
        // ADD_FAILURE marks the running test as failed without stopping it; the message stays
        // available through errorString.
        ADD_FAILURE() << "HttpTestServer " << d->error.toStdString();
    }
}

// The listener closes first, so no new connection arrives while the open ones are closed.
HttpTestServer::~HttpTestServer() {
    d->listener->close();
    closeAllConnections();
}

bool HttpTestServer::isListening() const {
    return d->listener->isListening();
}

QString HttpTestServer::errorString() const {
    return d->error;
}

quint16 HttpTestServer::port() const {
    return d->listener->serverPort();
}

QString HttpTestServer::urlString(const QString& pathAndQuery) const {
    const QString scheme =
        d->security == Security::Tls ? QStringLiteral("https") : QStringLiteral("http");
    const QString host =
        d->address == Address::IPv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
    return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port()).arg(pathAndQuery);
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const {
    return QUrl(urlString(pathAndQuery));
}

void HttpTestServer::setResponse(const QByteArray& pathOrTarget, ScriptedResponse response) {
    setResponses(pathOrTarget, {std::move(response)});
}

void HttpTestServer::setResponses(const QByteArray& pathOrTarget,
                                  QList<ScriptedResponse> responses) {
    // Replacing a route also starts its turns again from the first response.
    d->routes.insert(pathOrTarget, Route{std::move(responses), 0});
}

void HttpTestServer::clearResponses() {
    d->routes.clear();
}

QList<RecordedRequest> HttpTestServer::requests() const {
    return d->requests;
}

// Compares paths without the query, so "/a?x=1" matches "/a".
QList<RecordedRequest> HttpTestServer::requestsFor(const QByteArray& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : d->requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

void HttpTestServer::clearRequests() {
    d->requests.clear();
}

int HttpTestServer::acceptedConnections() const {
    return d->accepted;
}

int HttpTestServer::openConnections() const {
    return static_cast<int>(
        std::count_if(d->connections.begin(), d->connections.end(),
                      [](const QPointer<Connection>& c) { return !c.isNull(); }));
}

void HttpTestServer::closeAllConnections() {
    // Iterates over a copy, because deleting a Connection erases it from d->connections.
    for (const QPointer<Connection>& connection : std::vector(d->connections)) {
        if (connection) {
            connection->closeNow();
            delete connection.data();
        }
    }
}

// The listener closes when server goes out of scope at return, so nothing listens on the returned
// port from here.
quint16 closedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace lumo::test
