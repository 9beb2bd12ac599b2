// Attacks on the repositories the installer takes what it runs as root from: each must be
// refused with one clear line, with nothing unpacked or started, and the next repository used.

#include "core/json.h"
#include "core/repository_url.h"
#include "core/signature.h"
#include "repository/signed_document.h"
#include "tests/app/installer_run.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_signing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace lumo::test {
namespace {

// The signature lives at this path plus ".minisig".
const QString metaDataPath = "/lumo_initial_installer.json";
// unpacked() looks for the bootstrap's lumpkg below this folder.
const QString workFolder = "/var/opt/Velmora/Lumo5 Initial Installer";

using Files = std::map<QString, QByteArray>; // path below the repository -> content

// The sample repository of this build, signed with its own key, read once.
struct Sample {
    QTemporaryDir folder;
    // Members initialize in declaration order, so folder already exists when filePath is called
    // here.
    QString repository = folder.filePath("sample");
    Files files;
    SecretKey key;

    // Generates the sample with lumo-repo, then keeps seven of its files in memory, so each test
    // alters its own copy and never the disk.
    Sample() {
        QProcess sample;
        sample.start(QStringLiteral(LUMO_BIN_DIR "/lumo-repo"), {"sample", repository});
        sample.waitForFinished(60000);
        EXPECT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
        for (const QString& path :
             {metaDataPath, metaDataPath + ".minisig", QString("/bootstrap/lumpkg.zip"),
              QString("/bootstrap/lumpkg.zip.sha2"), QString("/packages/index.json"),
              QString("/packages/index.json.minisig"),
              QString("/packages/lumo-installer-1.0.0.zip")})
            files[path] = contentOf(repository + path);
        QString error;
        // lumo-repo leaves the secret key beside the repository as ".key" and the public one as
        // ".pub"; an unreadable key leaves a default SecretKey and the error is dropped.
        key = readSecretKeyFile(repository + ".key", &error).value_or(SecretKey{});
    }
    QString publicKeyFile() const { return repository + ".pub"; }
};

const Sample& sample() {
    // Built on first use and shared by every test, so lumo-repo runs once per test binary.
    static const Sample instance;
    return instance;
}

// The metadata document with its members changed and signed again with `key`.
void resign(Files& files, const std::function<void(QJsonObject&)>& change,
            const SecretKey& key = sample().key) {
    // Parse, change, serialize and sign again, so the metadata differs yet still carries a valid
    // signature; passing another key gives a correct signature by an untrusted key.
    QJsonObject document = parseJsonObject(files[metaDataPath]);
    change(document);
    files[metaDataPath] = QJsonDocument(document).toJson();
    // Signs the re-serialized bytes, since toJson need not reproduce the original layout.
    files[metaDataPath + ".minisig"] = signatureOf(files[metaDataPath], key);
}

void setVersion(Files& files, qint64 version) {
    resign(files, [version](QJsonObject& document) {
        // QJsonValue stores numbers as doubles; small versions such as 6 and 7 stay exact.
        document.insert("version", static_cast<double>(version));
    });
}

// Serves the files on 127.0.0.1, plain http: a network repository like any other.
struct Server {
    HttpTestServer http;
    explicit Server(const Files& files) {
        // Each map entry becomes a 200 response at its path; a path erased from the map gets no
        // scripted response.
        for (const auto& [path, content] : files)
            http.setResponse(path.toUtf8(), ScriptedResponse::ok(content));
    }
    QString url() const { return http.urlString("/"); }
};

// Owns one fresh machine root; install can be called again on it, so whatever the installer keeps
// under the root carries over between runs.
struct MachineRun {
    QTemporaryDir root;
    InstallerOutcome outcome;
    QStringList lines;

    explicit MachineRun(bool trustSample = true) {
        if (trustSample) {
            // Without this, the root holds no trusted key at all, as MachineRun(false) relies on.
            EXPECT_TRUE(trustKeyFile(root.path(), sample().publicKeyFile()));
        }
    }
    void install(const QStringList& repositories,
                 std::chrono::milliseconds patience = std::chrono::minutes(1)) {
        QStringList arguments{"--quiet", "--no-default-repo"};
        for (const QString& repository : repositories)
            arguments.append("--repo=" + repository);
        // One log file per run: the earlier run's goes.
        QDir(logsFolder(root.path())).removeRecursively();
        // Level 0 is passed explicitly because runInstallerProgram strips any inherited level.
        outcome = runInstallerProgram(root.path(), arguments, {"LUMO5_INSTALLER_LOGS_LEVEL=0"}, {},
                                      patience);
        lines.clear();
        for (const QString& line : outcome.log.split(u'\n', Qt::SkipEmptyParts))
            lines.append(line.section(u' ', 1));
    }
    bool started() const { return lines.contains("Started the Main Installer"); }
    bool unpacked() const { return QFile::exists(root.path() + workFolder + "/manager/lumpkg"); }
    QString log() const { return lines.join(u'\n'); }
};

const QString notSigned = "Repository is not signed by a trusted key: ";

// Each case alters a fresh copy of the sample and is run twice: served alone it must exit 0 with
// its refusal line and nothing unpacked or started; served ahead of an untouched server, the
// installer must refuse it and then take the bootstrap from the good one and start.
TEST(SignedRepository, EachAttackOnTheMetadataIsRefusedAndTheNextRepositoryServes) {
    QString error;
    // A newly generated key that no machine root trusts.
    const std::optional<SecretKey> stranger = generateSecretKey(&error);
    ASSERT_TRUE(stranger) << error.toStdString();
    struct Attack {
        const char* name;
        std::function<void(Files&)> apply;
        std::function<QString(const QString& url)> line; // the refusal, given the address
    };
    // The installer names the refused repository through maskedUrl, so the expected line does too.
    const auto unsignedLine = [](const QString& url) { return notSigned + maskedUrl(url); };
    const Attack attacks[] = {
        {"signed by an untrusted key",
         [&](Files& files) {
             // An empty change: the metadata stays as it is but is signed again with the
             // stranger's key.
             resign(
                 files, [](QJsonObject&) {}, *stranger);
         },
         unsignedLine},
        {"signature removed", [](Files& files) { files.erase(metaDataPath + ".minisig"); },
         unsignedLine},
        {"a valid signature of another file",
         [](Files& files) {
             // A genuine signature by the trusted key, but over index.json's bytes.
             files[metaDataPath + ".minisig"] = files["/packages/index.json.minisig"];
         },
         unsignedLine},
        {"truncated signature", [](Files& files) { files[metaDataPath + ".minisig"].chop(20); },
         unsignedLine},
        {"garbage signature",
         [](Files& files) { files[metaDataPath + ".minisig"] = QByteArray(300, '\x7f'); },
         unsignedLine},
        {"changed trusted comment",
         [](Files& files) {
             // The trusted comment is covered by minisign's global signature, so this must be
             // refused although the metadata and the main signature line are untouched.
             files[metaDataPath + ".minisig"].replace("trusted comment: timestamp:",
                                                      "trusted comment: timestamp:9");
         },
         unsignedLine},
        {"expired",
         [](Files& files) {
             // Validly signed, but with an expiry already past; the refusal quotes that value as
             // it stands.
             resign(files, [](QJsonObject& document) {
                 document.insert("expires", "2020-01-01T00:00:00Z");
             });
         },
         [](const QString&) {
             return QString("Repository metadata expired at 2020-01-01T00:00:00Z");
         }},
        {"archive and checksum replaced",
         [](Files& files) {
             // Archive and checksum agree with each other, so only the size named in the signed
             // metadata can tell them apart.
             files["/bootstrap/lumpkg.zip"] = files["/packages/lumo-installer-1.0.0.zip"];
             files["/bootstrap/lumpkg.zip.sha2"] =
                 QCryptographicHash::hash(files["/bootstrap/lumpkg.zip"],
                                          QCryptographicHash::Sha256)
                     .toHex() +
                 "  lumpkg.zip\n";
         },
         [](const QString&) {
             // Served size first, then the signed size of the genuine archive.
             return "Bootstrap archive is not the one the signed metadata names: " +
                    QString::number(
                        sample().files.at("/packages/lumo-installer-1.0.0.zip").size()) +
                    " bytes, not " +
                    QString::number(sample().files.at("/bootstrap/lumpkg.zip").size());
         }},
    };
    // One untouched server shared by every case as the fallback.
    Server good(sample().files);
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        Files files = sample().files;
        attack.apply(files);
        Server attacked(files);

        MachineRun alone;
        alone.install({attacked.url()});
        // Refusing every repository still ends the run with exit code 0.
        EXPECT_EQ(alone.outcome.exitCode, 0);
        EXPECT_TRUE(alone.lines.contains(attack.line(attacked.url()))) << alone.log().toStdString();
        EXPECT_FALSE(alone.unpacked()) << alone.log().toStdString();
        EXPECT_FALSE(alone.started());

        MachineRun withFallback;
        withFallback.install({attacked.url(), good.url()});
        EXPECT_TRUE(withFallback.lines.contains(attack.line(attacked.url())))
            << withFallback.log().toStdString();
        EXPECT_TRUE(withFallback.lines.contains(
            "Using bootstrap package from repo: " + maskedUrl(good.url()) + "bootstrap/lumpkg.zip"))
            << withFallback.log().toStdString();
        EXPECT_TRUE(withFallback.started());
    }
}

TEST(SignedRepository, OlderMetadataThanSeenBeforeIsRefused) {
    Files newer = sample().files;
    // Same content, versions 7 and 6, each signed again with the sample key.
    setVersion(newer, 7);
    Files older = sample().files;
    setVersion(older, 6);
    Server newerServer(newer);
    Server olderServer(older);

    MachineRun run;
    run.install({newerServer.url()});
    ASSERT_TRUE(run.started()) << run.log().toStdString();
    // Same root as the first run, so version 7 is already known and 6 must be refused before
    // anything starts.
    run.install({olderServer.url()});
    EXPECT_TRUE(run.lines.contains("Repository metadata is older than the one seen before: 6 < 7"))
        << run.log().toStdString();
    EXPECT_FALSE(run.started());
}

TEST(SignedRepository, OnlyProtectedOperatorKeysAreTrusted) {
    Server server(sample().files);
    MachineRun writable;
    // The sample key file in this root; making it mode 0666 must make the installer ignore it,
    // leaving the repository unsigned for this machine.
    const QString keyFile = writable.root.path() + "/etc/velmora/trusted-keys/repository.pub";
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile), 0666), 0);
    writable.install({server.url()});
    EXPECT_TRUE(writable.lines.contains(notSigned + maskedUrl(server.url())))
        << writable.log().toStdString();
    EXPECT_TRUE(writable.log().contains("Trusted key ignored: " + keyFile +
                                        ": writable by group or others (mode 0666)"));
    EXPECT_FALSE(writable.started());

    // Nothing trusted at all: the same valid repository is refused.
    MachineRun untrusted(false);
    untrusted.install({server.url()});
    EXPECT_TRUE(untrusted.lines.contains(notSigned + maskedUrl(server.url())));
    EXPECT_FALSE(untrusted.started());
}

TEST(SignedRepository, AnArchiveServedWithoutEndStopsAtItsSignedSize) {
    Files files = sample().files;
    Server server(files);
    // The genuine archive with endless set; the installer must stop at the size the signed
    // metadata gives instead of reading on.
    ScriptedResponse endless = ScriptedResponse::ok(files["/bootstrap/lumpkg.zip"]);
    endless.endless = true;
    server.http.setResponse("/bootstrap/lumpkg.zip", endless);
    MachineRun run;
    run.install({server.url()});
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_TRUE(run.log().contains(
        QString("larger than %1 bytes").arg(files["/bootstrap/lumpkg.zip"].size())))
        << run.log().toStdString();
    EXPECT_FALSE(run.unpacked());
    EXPECT_FALSE(run.started());
}

// In real time: a server that sends one byte every 5 seconds beats any idle timeout, so only
// the rate floor (1 KiB in 30 s) ends its transfers, for the installer and for lumpkg alike.
TEST(SignedRepository, AServerTricklingBytesIsDroppedAndTheNextRepositoryServes) {
    const Files& files = sample().files;
    Server slow(files);
    // Only the bootstrap and the package index trickle; the metadata arrives at once, so the slow
    // repository is accepted and the slowness shows mid-transfer.
    for (const QString path : {"/bootstrap/lumpkg.zip", "/packages/index.json"}) {
        ScriptedResponse trickle = ScriptedResponse::ok(files.at(path));
        trickle.trickleBytes = 1;
        // One byte every 5 s is 6 bytes per 30 s, far below the 1024 the floor asks for, so each
        // of these transfers is dropped after 30 s.
        trickle.trickleInterval = std::chrono::seconds(5);
        slow.http.setResponse(path.toUtf8(), trickle);
    }
    Server good(files);
    MachineRun run;
    QElapsedTimer elapsed;
    elapsed.start();
    // Four minutes of patience instead of one, as two 30 s drops and the good repository's run
    // must all fit.
    run.install({slow.url(), good.url()}, std::chrono::minutes(4));
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_TRUE(run.started()) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains("Error while downloading bootstrap: message=fewer than 1024 "
                                   "bytes in 30000 ms, code=0x04"))
        << run.log().toStdString();
    // lumpkg gave up on the trickled index once and took the good repository's.
    EXPECT_EQ(slow.http.requestsFor("/packages/index.json").size(), 1);
    // The good server's index is fetched exactly once, after the slow one is given up.
    EXPECT_EQ(good.http.requestsFor("/packages/index.json").size(), 1);
    // The dropped transfers leave no connection open on the slow server.
    EXPECT_EQ(slow.http.openConnections(), 0);
    // Two drops, each 30 s after its request; far below 90 s each.
    EXPECT_LT(elapsed.elapsed(), 2 * 90 * 1000);
}

// A local folder without a signature is used with a warning, unlike a network repository; after
// signing it by hand with minisign and trusting that key, the same content served over http is
// accepted.
TEST(SignedRepository, AFolderSignedByHandWithMinisignIsUsedAndAnUnsignedOneWithAWarning) {
    QTemporaryDir work;
    const QString folder = work.filePath("repository");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [path, content] : sample().files)
        ASSERT_TRUE(writeFile(folder + path, content));
    QFile::remove(folder + metaDataPath + ".minisig");

    MachineRun unsignedRun;
    // A file URL with a trailing slash; the expected warning quotes the same string.
    unsignedRun.install({QUrl::fromLocalFile(folder).toString() + '/'});
    EXPECT_TRUE(
        unsignedRun.lines.contains("Repository is not signed; the folder is used as it is: " +
                                   QUrl::fromLocalFile(folder).toString() + '/'))
        << unsignedRun.log().toStdString();
    EXPECT_TRUE(unsignedRun.started());

    // A key and a signature made with minisign itself, as an operator might.
    QProcess minisign;
    // -W leaves the secret key without a password, so no prompt blocks the child.
    minisign.start("minisign",
                   {"-G", "-W", "-p", work.filePath("hand.pub"), "-s", work.filePath("hand.key")});
    // If minisign cannot be started, waitForFinished returns false and the test stops here.
    ASSERT_TRUE(minisign.waitForFinished(30000)) << "minisign is not installed";
    ASSERT_EQ(minisign.exitCode(), 0) << minisign.readAllStandardError().toStdString();
    minisign.start("minisign",
                   {"-S", "-s", work.filePath("hand.key"), "-m", folder + metaDataPath});
    ASSERT_TRUE(minisign.waitForFinished(30000));
    ASSERT_EQ(minisign.exitCode(), 0) << minisign.readAllStandardError().toStdString();
    // Only the metadata and its new signature come from the folder; that metadata is the sample's,
    // so the other sample files still match it.
    Server handSigned(Files{
        {metaDataPath, contentOf(folder + metaDataPath)},
        {metaDataPath + ".minisig", contentOf(folder + metaDataPath + ".minisig")},
    });
    for (const char* path :
         {"/bootstrap/lumpkg.zip", "/bootstrap/lumpkg.zip.sha2", "/packages/index.json",
          "/packages/index.json.minisig", "/packages/lumo-installer-1.0.0.zip"})
        handSigned.http.setResponse(path, ScriptedResponse::ok(sample().files.at(path)));

    MachineRun run;
    // Trusted under the name "hand", next to the sample key the constructor already trusted.
    ASSERT_TRUE(trustKeyFile(run.root.path(), work.filePath("hand.pub"), "hand"));
    run.install({handSigned.url()});
    EXPECT_TRUE(run.started()) << run.log().toStdString();
}

} // namespace
} // namespace lumo::test
