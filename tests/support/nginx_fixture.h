#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace lumo::test {

// Debian's nginx serving one folder over HTTPS (the test certificate) and plain HTTP on two
// free ports of 127.0.0.1, with its configuration, logs and temporary files in a temporary
// folder. Stopped by the destructor. A missing nginx or a failed start fails the running test:
// the test machines install it.
class NginxFixture {
public:
    explicit NginxFixture(const QString& rootFolder);
    ~NginxFixture();
    NginxFixture(const NginxFixture&) = delete;
    NginxFixture& operator=(const NginxFixture&) = delete;

    bool isRunning() const;
    // Why it is not running; empty while it is.
    QString errorString() const;

    quint16 httpPort() const;
    quint16 httpsPort() const;
    // "http://127.0.0.1:PORT" + path and "https://127.0.0.1:PORT" + path (the certificate
    // names 127.0.0.1, ::1 and localhost).
    QString httpUrl(const QString& path = QStringLiteral("/")) const;
    QString httpsUrl(const QString& path = QStringLiteral("/")) const;

    QString errorLog() const;
    QString accessLog() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumo::test
