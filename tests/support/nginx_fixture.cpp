/*
 * Runs a real nginx as a child process that serves one folder on two free loopback ports, one
 * plain and one TLS with the test certificate. The constructor checks its preconditions.
 * Private::start then picks ports, writes a configuration into a private temporary folder,
 * launches nginx in the foreground and polls until both ports answer. A start that lost a port is
 * tried again, up to startAttempts times. Private::stop ends the process and its workers; the
 * destructor calls it. The accessors give the ports, URLs and log files kept in the temporary
 * folder.
 */
#include "tests/support/nginx_fixture.h"

#include "tests/support/test_certificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace lumo::test {

namespace {

const QString nginxProgram = QStringLiteral("/usr/sbin/nginx");
// A new attempt is made only when nginx reported a port already in use; any other failure ends at
// the first attempt.
constexpr int startAttempts = 5;
// Bounds both waitForStarted and the wait until both ports accept connections.
constexpr int startTimeoutMs = 15000;

// A string nginx reads back unchanged inside double quotes.
QString quoted(const QString& text) {
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: a"b becomes "a\"b".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// Two distinct ports of 127.0.0.1 free at this moment; nginx may still lose them to someone
// else before it binds, which the caller notices and retries.
std::optional<std::pair<quint16, quint16>> pickFreePorts() {
    QTcpServer first;
    QTcpServer second;
    // Both servers hold their ports until the function returns, so the two ports differ. The ports
    // are freed on return, before nginx binds them.
    if (!first.listen(QHostAddress::LocalHost, 0) || !second.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    return std::pair{first.serverPort(), second.serverPort()};
}

bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(500);
    // abort drops the probe connection at once instead of closing it gracefully.
    socket.abort();
    return connected;
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Ends the worker processes of a master that had to be killed, so none is left behind.
void killChildrenOf(qint64 parent) {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so parse after its ')'.
        const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // For "12 (a b) S 7 ..." the text after ") " is "S 7 ...", so fields[1] is the parent pid
        // 7. A process that vanished reads as empty, gives a single field and is skipped.
        const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace

struct NginxFixture::Private {
    // QTemporaryDir replaces XXXXXX with a unique name and, by default, removes the folder and
    // everything nginx wrote in it when Private is destroyed.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/lumo-test-nginx-XXXXXX")};
    QProcess process;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;
    QString error;
    // Set only by the constructor; isRunning also asks the process state, so a later exit of nginx
    // shows there.
    bool running = false;

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QString configuration(const QString& root, const TestCertificates& certificates) const;
    // Empty on success; otherwise why nginx is not serving. Sets `portTaken` when it lost a port.
    QString start(const QString& root, const TestCertificates& certificates, bool& portTaken);
    void stop();
};

QString NginxFixture::Private::configuration(const QString& root,
                                             const TestCertificates& certificates) const {
    QString text;
    // daemon off keeps the master as QProcess's own child, so its exit and output are seen and
    // terminate reaches it.
    text += QStringLiteral("daemon off;\nmaster_process on;\nworker_processes 1;\n");
    // Every file nginx writes is named inside the temporary folder and quoted, so spaces or quotes
    // in the temporary path do not break the configuration.
    text += QStringLiteral("pid %1;\n").arg(quoted(path(QStringLiteral("nginx.pid"))));
    text += QStringLiteral("error_log %1 notice;\n").arg(quoted(path(QStringLiteral("error.log"))));
    // Workers must read the test's private (0700) folders when the tests run as root.
    if (::geteuid() == 0)
        text += QStringLiteral("user root;\n");
    text += QStringLiteral("events { worker_connections 256; }\nhttp {\n");
    text += QStringLiteral("  access_log %1;\n").arg(quoted(path(QStringLiteral("access.log"))));
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        const QString name = QString::fromLatin1(temp);
        text += QStringLiteral("  %1_temp_path %2;\n")
                    .arg(name, quoted(path(QStringLiteral("temp-") + name)));
    }
    text += QStringLiteral(
        "  types {\n"
        "    application/json json;\n    application/zip zip;\n    application/xml xml;\n"
        "    text/plain txt;\n    text/html html;\n    image/png png;\n  }\n"
        "  default_type application/octet-stream;\n"
        "  sendfile on;\n  keepalive_timeout 30;\n");
    text += QStringLiteral("  server {\n    server_name localhost;\n");
    text += QStringLiteral("    listen 127.0.0.1:%1;\n").arg(httpPort);
    text += QStringLiteral("    listen 127.0.0.1:%1 ssl;\n").arg(httpsPort);
    text +=
        QStringLiteral("    ssl_certificate %1;\n").arg(quoted(certificates.serverCertificatePath));
    text += QStringLiteral("    ssl_certificate_key %1;\n").arg(quoted(certificates.serverKeyPath));
    // The empty location serves files straight from root.
    text += QStringLiteral("    root %1;\n    location / { }\n  }\n}\n").arg(quoted(root));
    return text;
}

QString NginxFixture::Private::start(const QString& root, const TestCertificates& certificates,
                                     bool& portTaken) {
    // Reset first, so that no early return reports a port loss from an earlier attempt.
    portTaken = false;
    const auto ports = pickFreePorts();
    if (!ports)
        return QStringLiteral("no free port on 127.0.0.1");
    httpPort = ports->first;
    httpsPort = ports->second;
    // Removed so that the polling loop below cannot mistake a pid file or log of an earlier
    // attempt for this one.
    QFile::remove(path(QStringLiteral("nginx.pid")));
    QFile::remove(path(QStringLiteral("error.log")));

    const QString configPath = path(QStringLiteral("nginx.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(configuration(root, certificates).toUtf8()) < 0) {
        return QStringLiteral("cannot write ") + configPath;
    }
    config.close();

    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // -p makes the temporary folder nginx's prefix, -e sends errors raised before the
    // configuration is read to the same error.log, and -c names the configuration just written.
    process.start(nginxProgram,
                  {QStringLiteral("-p"), folder.path() + u'/', QStringLiteral("-e"),
                   path(QStringLiteral("error.log")), QStringLiteral("-c"), configPath});
    if (!process.waitForStarted(startTimeoutMs))
        return QStringLiteral("nginx did not start: ") + process.errorString();

    // nginx writes its pid file once it holds its ports.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        // waitForFinished(0) lets QProcess notice an exit without a running event loop; either
        // check catches a master that quit, for example on a bind error.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(0)) {
            const QString log = readFile(path(QStringLiteral("error.log"))) +
                                QString::fromLocal8Bit(process.readAll());
            // A lost port race is recognised by nginx's bind error text; the constructor then
            // tries again with new ports.
            portTaken = log.contains(QStringLiteral("Address already in use"));
            return QStringLiteral("nginx exited with code %1: %2").arg(process.exitCode()).arg(log);
        }
        // A connection on each port confirms that the listeners are up. The loop checks again
        // every 20 ms until startTimeoutMs runs out.
        if (QFile::exists(path(QStringLiteral("nginx.pid"))) && acceptsConnections(httpPort) &&
            acceptsConnections(httpsPort)) {
            return {};
        }
        QThread::msleep(20);
    }
    // On a timeout nginx is stopped, so that no half-started process outlives the failure.
    stop();
    return QStringLiteral("nginx did not accept connections on ports %1 and %2 in time: %3")
        .arg(httpPort)
        .arg(httpsPort)
        .arg(readFile(path(QStringLiteral("error.log"))));
}

void NginxFixture::Private::stop() {
    // Returns at once when nothing runs, so the destructor after a failed start, or a second call,
    // does nothing.
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM is nginx's fast shutdown: it does not wait for stalled clients.
    process.terminate();
    if (process.waitForFinished(10000))
        return;
    // Read before kill, because QProcess reports pid 0 once the process has finished.
    const qint64 master = process.processId();
    process.kill();
    process.waitForFinished(5000);
    killChildrenOf(master);
}

NginxFixture::NginxFixture(const QString& rootFolder)
    : d(std::make_unique<Private>()) {
    const QFileInfo root(rootFolder);
    // The checks run in this order, and the first one that fails sets the error; nginx is started
    // only when every check passes.
    if (!QFileInfo(nginxProgram).isExecutable()) {
        d->error = QStringLiteral("nginx is not installed (%1 is missing); scripts/deps installs "
                                  "the nginx-light package")
                       .arg(nginxProgram);
    } else if (!d->folder.isValid()) {
        d->error = QStringLiteral("cannot make a temporary folder: ") + d->folder.errorString();
    } else if (!root.isDir()) {
        d->error = QStringLiteral("the folder to serve does not exist: ") + rootFolder;
    } else {
        const TestCertificates& certificates = testCertificates();
        if (!certificates.isValid()) {
            d->error = QStringLiteral("no test certificate: ") + certificates.error;
        } else {
            // Ends on success or on any failure other than a lost port; after startAttempts losses
            // the last error stays.
            for (int attempt = 0; attempt < startAttempts; ++attempt) {
                bool portTaken = false;
                d->error = d->start(root.absoluteFilePath(), certificates, portTaken);
                if (d->error.isEmpty() || !portTaken)
                    break;
            }
        }
    }
    d->running = d->error.isEmpty();
    // ADD_FAILURE marks the running test as failed but lets it go on, so callers check isRunning
    // before they use the server.
    if (!d->running)
        ADD_FAILURE() << "NginxFixture: " << d->error.toStdString();
}

NginxFixture::~NginxFixture() {
    d->stop();
}

bool NginxFixture::isRunning() const {
    return d->running && d->process.state() == QProcess::Running;
}

QString NginxFixture::errorString() const {
    return d->error;
}

quint16 NginxFixture::httpPort() const {
    return d->httpPort;
}

quint16 NginxFixture::httpsPort() const {
    return d->httpsPort;
}

QString NginxFixture::httpUrl(const QString& path) const {
    // No separator is added between port and path, so path must begin with "/", as the default
    // does.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->httpPort).arg(path);
}

QString NginxFixture::httpsUrl(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(d->httpsPort).arg(path);
}

QString NginxFixture::errorLog() const {
    // Read afresh at each call; empty when the file cannot be read.
    return readFile(d->path(QStringLiteral("error.log")));
}

QString NginxFixture::accessLog() const {
    return readFile(d->path(QStringLiteral("access.log")));
}

} // namespace lumo::test
