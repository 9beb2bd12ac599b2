#pragma once

#include <QString>

class QSslConfiguration;

namespace lumo::test {

// A certificate authority of the test run and a server certificate it signed for
// "localhost", 127.0.0.1 and ::1. Made once per test process by the openssl command.
struct TestCertificates {
    QString folder;
    QString caCertificatePath;
    QString serverCertificatePath;
    QString serverKeyPath;
    // The system's bundle (when readable) followed by the test authority, PEM.
    QString trustBundlePath;
    // Empty when everything above was made; otherwise why not.
    QString error;

    bool isValid() const { return error.isEmpty(); }
};

// The certificates, made on first use. A failure is reported to the running test.
const TestCertificates& testCertificates();

// From now on this process and the child processes it starts trust the test authority:
// SSL_CERT_FILE names the trust bundle (for children, which honour the variable) and the
// authority joins Qt's default TLS configuration of this process, because Qt's OpenSSL
// backend ignores SSL_CERT_FILE. The system's own authorities stay trusted.
// Returns false, and fails the running test, when the certificates could not be made.
bool trustTestCertificateAuthority();

// For a TLS server: the server certificate and key, no client certificate asked.
QSslConfiguration testServerSslConfiguration();

} // namespace lumo::test
