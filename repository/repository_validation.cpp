/*
 * Decides whether a list of repository URLs may be used: a URL that is not plain http passes at
 * once, while each http one is actually connected to over TCP and passes only if the address
 * reached is IPv4 loopback. connectTo races the connection, the socket's first error and a timer
 * through a shared OneShotWait. connectionFailure turns a failed outcome into a TransferFailure in
 * QNetworkReply's numbering for the warning. The URLs are checked in order, and the first refusal
 * ends the whole check with false.
 */
#include "repository/repository_validation.h"

#include "core/logger.h"
#include "core/repository_url.h"

#include "core/one_shot_wait.h"
#include "repository/http_client.h"

#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lumo {

namespace {

// connectTo passes its outcome through OneShotWait as an int, and the caller casts it back to
// this.
enum class Connection { Made, Failed, TimedOut };

// Ends on the connection, on the first error (a refusal must not wait for the time-out),
// or on the time-out.
QCoro::Task<Connection> connectTo(QTcpSocket& socket, const QString& host, quint16 port,
                                  std::chrono::milliseconds timeout) {
    // Each of the three handlers holds a copy of this pointer, so the wait lives as long as any
    // handler can still answer it.
    auto outcome = std::make_shared<OneShotWait>();
    QTimer timer;
    timer.setSingleShot(true);
    // Queued, so the socket is never destroyed inside one of its own signals.
    QObject::connect(
        &socket, &QTcpSocket::connected, &socket,
        [outcome] { outcome->answer(int(Connection::Made)); }, Qt::QueuedConnection);
    QObject::connect(
        &socket, &QTcpSocket::errorOccurred, &socket,
        [outcome] { outcome->answer(int(Connection::Failed)); }, Qt::QueuedConnection);
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [outcome] { outcome->answer(int(Connection::TimedOut)); },
        Qt::QueuedConnection);
    // The timer is armed before connecting, so an attempt that neither succeeds nor fails still
    // ends after the time-out.
    timer.start(timeout);
    socket.connectToHost(host, port);
    const auto connection = Connection(co_await *outcome);
    // Removes every connection to the socket's signals, so nothing answers the wait once the
    // outcome is taken; the timer is a local and goes with the frame.
    socket.disconnect();
    co_return connection;
}

// The socket's failure in the numbering of the download lines (QNetworkReply's), where no
// failure is 0: the socket layer numbers a refused connection 0.
TransferFailure connectionFailure(const QTcpSocket& socket, Connection connection,
                                  std::chrono::milliseconds timeout) {
    if (connection == Connection::TimedOut)
        return {int(QNetworkReply::TimeoutError),
                QStringLiteral("no connection within %1 ms").arg(timeout.count())};
    // A socket error not mapped below is reported as UnknownNetworkError, still carrying the
    // socket's own text.
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        code = QNetworkReply::ConnectionRefusedError;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        code = QNetworkReply::RemoteHostClosedError;
        break;
    case QAbstractSocket::HostNotFoundError:
        code = QNetworkReply::HostNotFoundError;
        break;
    case QAbstractSocket::SocketTimeoutError:
        code = QNetworkReply::TimeoutError;
        break;
    case QAbstractSocket::TemporaryError:
        code = QNetworkReply::TemporaryNetworkFailureError;
        break;
    case QAbstractSocket::ProxyConnectionRefusedError:
        code = QNetworkReply::ProxyConnectionRefusedError;
        break;
    case QAbstractSocket::ProxyConnectionClosedError:
        code = QNetworkReply::ProxyConnectionClosedError;
        break;
    case QAbstractSocket::ProxyNotFoundError:
        code = QNetworkReply::ProxyNotFoundError;
        break;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        code = QNetworkReply::ProxyTimeoutError;
        break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        code = QNetworkReply::ProxyAuthenticationRequiredError;
        break;
    default:
        break;
    }
    return {int(code), socket.errorString()};
}

} // namespace

QCoro::Task<bool> validateRepositories(QStringList repositories,
                                       std::chrono::milliseconds connectTimeout) {
    for (const QString& url : repositories) {
        logDebug("Checking {}", maskedUrl(url));
        if (!isHttpUrl(url)) {
            logDebug("  valid: is https");
            continue;
        }
        const QUrl parsed(url);
        const QString host = parsed.host();
        const int port = parsed.port(80);
        logDebug("Validating host={}, port={}", host, port);
        QTcpSocket socket;
        QCoro::Task<Connection> connecting =
            connectTo(socket, host, static_cast<quint16>(port), connectTimeout);
        if (const Connection connection = co_await std::move(connecting);
            connection != Connection::Made) {
            // The socket still holds the error that ended connectTo, and connectionFailure reads
            // it from there.
            const TransferFailure failure = connectionFailure(socket, connection, connectTimeout);
            // The code is printed in hexadecimal, so a refusal (QNetworkReply code 1) shows as
            // 0x01.
            logWarning("Error while validating insecure repo: msg={}, code={:#04x}",
                       failure.message, failure.code);
            co_return false;
        }
        // Only the address actually reached counts, whatever the name says.
        const QString address = socket.peerAddress().toString();
        // The peer address is read before abort, because abort closes the socket and clears it.
        socket.abort();
        // This is a prefix test on the address text, so only IPv4 loopback passes and a peer at
        // ::1 does not.
        if (address.startsWith(QStringLiteral("127."))) {
            logDebug("host={} valid: resolves to localhost", host);
            continue;
        }
        // An http repository that reaches any other address refuses the whole list, and the URLs
        // after it are not checked.
        logDebug(" host={}, port={} invalid: disallowed", host, port);
        co_return false;
    }
    logDebug("all URLs valid");
    co_return true;
}

// Forwards with the default connect time-out of 30 seconds.
QCoro::Task<bool> TcpRepositoryValidator::validateRepositories(QStringList repositories) {
    return lumo::validateRepositories(std::move(repositories));
}

} // namespace lumo
