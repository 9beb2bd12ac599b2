#include "repository/repository_validation.h"

#include "core/logger.h"
#include "core/repository_url.h"

#include "core/one_shot_wait.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lumo {

namespace {

// Ends on the connection, on the first error (a refusal must not wait for the time-out),
// or on the time-out.
QCoro::Task<bool> connectTo(QTcpSocket& socket, const QString& host, quint16 port,
                            std::chrono::milliseconds timeout) {
    auto outcome = std::make_shared<OneShotWait>();
    QTimer timer;
    timer.setSingleShot(true);
    // Queued, so the socket is never destroyed inside one of its own signals.
    QObject::connect(
        &socket, &QTcpSocket::connected, &socket, [outcome] { outcome->answer(1); },
        Qt::QueuedConnection);
    QObject::connect(
        &socket, &QTcpSocket::errorOccurred, &socket, [outcome] { outcome->answer(0); },
        Qt::QueuedConnection);
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [outcome] { outcome->answer(0); }, Qt::QueuedConnection);
    timer.start(timeout);
    socket.connectToHost(host, port);
    const bool connected = co_await *outcome == 1;
    socket.disconnect();
    co_return connected;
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
        QCoro::Task<bool> connection =
            connectTo(socket, host, static_cast<quint16>(port), connectTimeout);
        if (!co_await std::move(connection)) {
            logWarning("Error while validating insecure repo: msg={}, code={:#04x}",
                       socket.errorString(), static_cast<int>(socket.error()));
            co_return false;
        }
        // Only the address actually reached counts, whatever the name says.
        const QString address = socket.peerAddress().toString();
        socket.abort();
        if (address.startsWith(QStringLiteral("127."))) {
            logDebug("host={} valid: resolves to localhost", host);
            continue;
        }
        logDebug(" host={}, port={} invalid: disallowed", host, port);
        co_return false;
    }
    logDebug("all URLs valid");
    co_return true;
}

QCoro::Task<bool> TcpRepositoryValidator::validateRepositories(QStringList repositories) {
    return lumo::validateRepositories(std::move(repositories));
}

} // namespace lumo
