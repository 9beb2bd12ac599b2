/*
 * Builds, once per process, a private certificate authority and a server certificate it signs, by
 * running the openssl command three times in a temporary folder. testCertificates makes and caches
 * them. trustTestCertificateAuthority makes this process and its children trust the authority.
 * testServerSslConfiguration loads the server certificate and key for a TLS server. A failure is
 * kept in TestCertificates::error and reported to the running test rather than thrown.
 */
#include "tests/support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo::test {

namespace {

const char* const requestConfiguration = R"([req]
distinguished_name = subject
[subject]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// When this bundle is missing or unreadable, the trust bundle holds only the test authority.
const QString systemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// Runs openssl in `folder`; an empty result means success, otherwise what went wrong.
QString runOpenssl(const QString& folder, const QStringList& arguments) {
    // Looked up on PATH at each call; a missing program is reported as the step's error.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        return QStringLiteral("the openssl command is not installed (scripts/deps installs it)");
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps openssl's messages unlocalized in the error text captured below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Input comes from the null device, so openssl never waits on the terminal, for example for a
    // passphrase.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Each step gets 60 s. On a timeout the process is killed and reaped, so none is left running.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("openssl %1 did not finish: %2")
            .arg(arguments.join(u' '), process.errorString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Succeeds only when every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

TestCertificates makeCertificates(const QString& folder) {
    TestCertificates result;
    result.folder = folder;
    const QDir dir(folder);
    result.caCertificatePath = dir.filePath(QStringLiteral("ca.crt"));
    result.serverCertificatePath = dir.filePath(QStringLiteral("server.crt"));
    result.serverKeyPath = dir.filePath(QStringLiteral("server.key"));
    result.trustBundlePath = dir.filePath(QStringLiteral("trust-bundle.pem"));
    const QString configuration = dir.filePath(QStringLiteral("openssl.cnf"));
    if (!writeFile(configuration, requestConfiguration)) {
        result.error = QStringLiteral("cannot write ") + configuration;
        return result;
    }

    // An unencrypted (-nodes) P-256 key, used for both the authority and the server.
    const QStringList newKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Shifting the random 64-bit value right by one keeps it below 2^63. It is printed as 16
    // zero-padded hex digits, so 255 becomes 0x00000000000000ff.
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64() >> 1,
                                                      16, 16, QLatin1Char('0'));
    // The order matters: the CA key and certificate must exist before x509 signs the request made
    // in the second step. Relative names resolve in the folder, which runOpenssl uses as working
    // directory.
    const QList<QStringList> steps = {
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                    configuration, QStringLiteral("-extensions"), QStringLiteral("authority")} +
            newKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("30"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Lumo Test Authority")},
        QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"),
                    configuration} +
            newKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                        QStringLiteral("-out"), QStringLiteral("server.csr"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-set_serial"), serial, QStringLiteral("-days"),
                    QStringLiteral("30"), QStringLiteral("-extfile"), configuration,
                    QStringLiteral("-extensions"), QStringLiteral("server"), QStringLiteral("-out"),
                    QStringLiteral("server.crt")},
    };
    // Stops at the first step that fails, keeping runOpenssl's message as the error.
    for (const QStringList& step : steps) {
        result.error = runOpenssl(folder, step);
        if (!result.error.isEmpty())
            return result;
    }

    QFile authority(result.caCertificatePath);
    if (!authority.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("openssl wrote no ") + result.caCertificatePath;
        return result;
    }
    QByteArray bundle;
    QFile system(systemBundle);
    // A missing system bundle is not an error; only the test authority is then written.
    if (system.open(QIODevice::ReadOnly)) {
        bundle = system.readAll();
        // Adds a newline so the appended PEM block begins on its own line.
        if (!bundle.isEmpty() && !bundle.endsWith('\n'))
            bundle += '\n';
    }
    bundle += authority.readAll();
    if (!writeFile(result.trustBundlePath, bundle))
        result.error = QStringLiteral("cannot write ") + result.trustBundlePath;
    return result;
}

} // namespace

const TestCertificates& testCertificates() {
    // Function-local statics are made once, on the first call; the folder and its files are
    // removed at process exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumo-test-tls-XXXXXX"));
    // Runs once, so a failure is cached as well and later calls do not try again.
    static const TestCertificates certificates = [] {
        if (!folder.isValid()) {
            TestCertificates failed;
            failed.error =
                QStringLiteral("cannot make a temporary folder: ") + folder.errorString();
            return failed;
        }
        return makeCertificates(folder.path());
    }();
    // Reported on every call, so each test that asks for the certificates fails, not only the
    // first.
    if (!certificates.isValid())
        ADD_FAILURE() << "test certificates: " << certificates.error.toStdString();
    return certificates;
}

bool trustTestCertificateAuthority() {
    const TestCertificates& certificates = testCertificates();
    if (!certificates.isValid())
        return false;
    // Runs once per process; later calls return the cached result without adding the authority
    // again.
    static const bool trusted = [&] {
        // Only processes started after this point inherit the variable.
        qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.trustBundlePath));
        // Adding to the configuration keeps Qt's lookup in the system's folder of authorities.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // With a path, addCaCertificates returns false when it loaded no certificate from that
        // file.
        const bool added = configuration.addCaCertificates(certificates.caCertificatePath);
        // Only TLS configurations taken from the default after this call include the authority.
        QSslConfiguration::setDefaultConfiguration(configuration);
        return added;
    }();
    if (!trusted)
        ADD_FAILURE() << "Qt did not load " << certificates.caCertificatePath.toStdString();
    return trusted;
}

QSslConfiguration testServerSslConfiguration() {
    const TestCertificates& certificates = testCertificates();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // VerifyNone means the server asks no client certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // When the certificates are missing, the configuration is returned without a certificate or
    // key; the failure was already reported.
    if (!certificates.isValid())
        return configuration;
    QFile certificate(certificates.serverCertificatePath);
    QFile key(certificates.serverKeyPath);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the test server certificate or key";
        return configuration;
    }
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
    // The key is read as EC, matching the P-256 key made for the server.
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
    // Reported to the test, but the configuration is still returned.
    if (configuration.localCertificate().isNull() || configuration.privateKey().isNull())
        ADD_FAILURE() << "Qt cannot read the test server certificate or key";
    return configuration;
}

} // namespace lumo::test
