#include "core/file_hash.h"
#include "core/json.h"
#include "core/repository_url.h"
#include "core/signature.h"
#include "repository/package_index.h"
#include "repository/signed_document.h"
#include "tests/support/http_test_server.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/test_signing.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumo {
namespace {

const QString lumpkg = QStringLiteral(LUMO_BIN_DIR "/lumpkg");

struct LumpkgRun {
    int exitCode = -1;
    QStringList output;
    QStringList errors;
};

// lumpkg as the installer drives it: --installdir and --tempdir first, then the command.
LumpkgRun runLumpkg(const QString& installDir, const QStringList& command) {
    QProcess process;
    process.start(lumpkg, QStringList{"--installdir=\"" + installDir + '"',
                                      "--tempdir=\"" + installDir + "/tmp\""} +
                              command);
    process.waitForFinished(120000);
    LumpkgRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// The same, while this thread's event loop keeps turning for an in-process server.
LumpkgRun runLumpkgWhileServing(const QString& installDir, const QStringList& command) {
    LumpkgRun result;
    QThread* runner = QThread::create([&] { result = runLumpkg(installDir, command); });
    runner->start();
    while (!runner->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    runner->wait();
    delete runner;
    return result;
}

DocumentValidity validFor(qint64 version, qint64 seconds = 30 * 24 * 3600) {
    return {version, QDateTime::currentDateTimeUtc().addSecs(seconds)};
}

// What a package folder serves: the index, its signature and the one package's archive.
struct Packages {
    QByteArray index;
    QByteArray signature;
    QByteArray archive;
    PackageEntry entry;
};

// A package folder with one package "lumo-installer" and its index, signed with the test key
// (which the test machine root trusts) as lumo-repo build --key signs it.
Packages makePackages(const QString& folder, const QByteArray& payload = "payload",
                      const DocumentValidity& validity = validFor(1)) {
    const QString archive = folder + "/lumo-installer-1.0.0.zip";
    test::writeZip(archive, {{"lumo-installer", 0100000, 0755, "#!/bin/sh\nexit 0\n"},
                             {"data/", 0040000, 0755},
                             {"data/payload.bin", 0100000, 0644, payload}});
    Packages packages;
    packages.entry = {"lumo-installer", "1.0.0", "lumo-installer-1.0.0.zip",
                      QFileInfo(archive).size(), sha256HexOfFile(archive).value_or(QString())};
    packages.index = writePackageIndex({packages.entry}, validity);
    packages.signature = test::signatureOf(packages.index);
    packages.archive = test::contentOf(archive);
    test::writeFile(folder + "/index.json", packages.index);
    test::writeFile(folder + "/index.json.minisig", packages.signature);
    return packages;
}

// Serves the package folder below `prefix` ("/name/"); without a signature, its file is missing.
void serve(test::HttpTestServer& server, const QByteArray& prefix, const QByteArray& index,
           const std::optional<QByteArray>& signature, const QByteArray& archive) {
    server.setResponse(prefix + "index.json", test::ScriptedResponse::ok(index));
    server.setResponse(prefix + "index.json.minisig",
                       signature ? test::ScriptedResponse::ok(*signature)
                                 : test::ScriptedResponse::withStatus(404));
    server.setResponse(prefix + "lumo-installer-1.0.0.zip", test::ScriptedResponse::ok(archive));
}

void serve(test::HttpTestServer& server, const QByteArray& prefix, const Packages& packages) {
    serve(server, prefix, packages.index, packages.signature, packages.archive);
}

SecretKey newKey() {
    QString error;
    const std::optional<SecretKey> key = generateSecretKey(&error);
    EXPECT_TRUE(key) << error.toStdString();
    return key.value_or(SecretKey{});
}

QString sha256Of(const QByteArray& content) {
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QList<int> percents(const QStringList& lines) {
    QList<int> values;
    for (const QString& line : lines) {
        const QJsonObject object = parseJsonObject(line.toUtf8());
        values.append(int(objectMember(object, "data").value("percents").toDouble()));
    }
    return values;
}

// The machine root of this test process trusts the test key, as an operator would.
class Lumpkg : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::trustKey(test::systemRootForTests())); }
};

void expectNothingInstalled(const QString& installDir) {
    EXPECT_FALSE(QFileInfo::exists(installDir + "/lumo-installer"));
    EXPECT_FALSE(QFileInfo::exists(installDir + "/lumpkg.registry"));
}

void expectInstalls(const QString& installDir, const QStringList& repositories) {
    ASSERT_EQ(runLumpkg(installDir, {"init"}).exitCode, 0);
    ASSERT_EQ(
        runLumpkg(installDir, QStringList{"set-config", "RepositoryUrl"} + repositories).exitCode,
        0);
    const LumpkgRun update = runLumpkg(installDir, {"update"});
    ASSERT_EQ(update.exitCode, 0) << update.errors.join('\n').toStdString();
    const LumpkgRun install = runLumpkg(installDir, {"install", "lumo-installer", "--format=json"});
    ASSERT_EQ(install.exitCode, 0) << install.errors.join('\n').toStdString();
    const QList<int> progress = percents(install.output);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(QFileInfo(installDir + "/lumo-installer").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(installDir + "/lumpkg.registry"));
}

TEST_F(Lumpkg, InstallsFromAFolderRepositoryAndReportsItsConfiguration) {
    QTemporaryDir repository;
    makePackages(repository.path());
    QTemporaryDir install;
    const QString packagesUrl = QUrl::fromLocalFile(repository.path()).toString() + '/';
    expectInstalls(install.path(), {packagesUrl});

    // The answer the installer's regular repair reads: {"data":{"first":..,"second":[..]}}.
    const LumpkgRun config =
        runLumpkg(install.path(), {"get-config", "RepositoryUrl", "--format=json"});
    ASSERT_EQ(config.exitCode, 0);
    ASSERT_EQ(config.output.size(), 1);
    const QJsonObject data = objectMember(parseJsonObject(config.output.first().toUtf8()), "data");
    EXPECT_EQ(stringMember(data, "first"), "RepositoryUrl");
    EXPECT_EQ(arrayMember(data, "second"), QJsonArray{packagesUrl});

    const LumpkgRun version = runLumpkg(install.path(), {"--version"});
    EXPECT_EQ(version.output, QStringList{"lumpkg 1.0.0"});
}

TEST_F(Lumpkg, InstallsOverHttpsAndHttpAndFallsBackToTheNextRepository) {
    ASSERT_TRUE(test::trustTestCertificateAuthority());
    QTemporaryDir served;
    makePackages(served.filePath("good"));
    test::NginxFixture nginx(served.path());
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorString().toStdString();
    for (const QString& good : {nginx.httpsUrl("/good/"), nginx.httpUrl("/good/")}) {
        QTemporaryDir install;
        expectInstalls(install.path(), {nginx.httpsUrl("/missing/"), good});
    }
}

TEST_F(Lumpkg, AnInterruptedDownloadIsResumedWhereItStopped) {
    QTemporaryDir repository;
    QByteArray payload;
    for (int index = 0; payload.size() < (8 << 20); ++index)
        payload += QByteArray::number(qint64(index) * 7919) + ';';
    const Packages packages = makePackages(repository.path(), payload);
    const QByteArray& archive = packages.archive;
    test::HttpTestServer server;
    test::ScriptedResponse stalled = test::ScriptedResponse::ok(archive);
    stalled.stallAfterBytes = archive.size() / 2;
    test::ScriptedResponse resumable = test::ScriptedResponse::ok(archive);
    resumable.acceptRanges = true;
    serve(server, "/", packages);
    server.setResponses("/lumo-installer-1.0.0.zip", {stalled, resumable});

    QTemporaryDir install;
    ASSERT_EQ(runLumpkg(install.path(), {"init"}).exitCode, 0);
    ASSERT_EQ(
        runLumpkg(install.path(), {"set-config", "RepositoryUrl", server.urlString("/")}).exitCode,
        0);
    ASSERT_EQ(runLumpkgWhileServing(install.path(), {"update"}).exitCode, 0);

    // The first run is killed once half the archive has arrived, as a power cut would.
    QProcess first;
    first.start(lumpkg, {"--installdir=" + install.path(), "--tempdir=" + install.path() + "/tmp",
                         "install", "lumo-installer", "--format=json"});
    const QString partial = install.path() + "/tmp/lumo-installer-1.0.0.zip.partial";
    QElapsedTimer watchdog;
    watchdog.start();
    while (QFileInfo(partial).size() < archive.size() / 2 && watchdog.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_EQ(QFileInfo(partial).size(), archive.size() / 2);
    first.kill();
    first.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(install.path() + "/lumo-installer"));

    const LumpkgRun second =
        runLumpkgWhileServing(install.path(), {"install", "lumo-installer", "--format=json"});
    ASSERT_EQ(second.exitCode, 0) << second.errors.join('\n').toStdString();
    const QList<test::RecordedRequest> requests = server.requestsFor("/lumo-installer-1.0.0.zip");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + QByteArray::number(archive.size() / 2) + '-');
    EXPECT_EQ(test::contentOf(install.path() + "/data/payload.bin"), payload);
}

TEST_F(Lumpkg, ACorruptedOrHostilePackageInstallsNothing) {
    QTemporaryDir repository;
    makePackages(repository.path());
    QFile archive(repository.filePath("lumo-installer-1.0.0.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    archive.seek(archive.size() / 2);
    archive.write("corruption");
    archive.close();

    QTemporaryDir hostile;
    QFile::copy(LUMO_SHARED_FIXTURES_DIR "/hostile-archives/zip-slip.zip",
                hostile.filePath("lumo-installer-1.0.0.zip"));
    const QString hostileArchive = hostile.filePath("lumo-installer-1.0.0.zip");
    test::writeFile(hostile.filePath("index.json"),
                    writePackageIndex({{"lumo-installer", "1.0.0", "lumo-installer-1.0.0.zip",
                                        QFileInfo(hostileArchive).size(),
                                        sha256HexOfFile(hostileArchive).value_or(QString())}}));

    for (const QString& folder : {repository.path(), hostile.path()}) {
        QTemporaryDir parent;
        const QString install = parent.filePath("install");
        ASSERT_EQ(runLumpkg(install, {"init"}).exitCode, 0);
        runLumpkg(install, {"set-config", "RepositoryUrl", QUrl::fromLocalFile(folder).toString()});
        ASSERT_EQ(runLumpkg(install, {"update"}).exitCode, 0);
        const LumpkgRun run = runLumpkg(install, {"install", "lumo-installer", "--format=json"});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.last().startsWith("lumpkg: "))
            << run.errors.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(install + "/lumo-installer"));
        EXPECT_FALSE(QFileInfo::exists(install + "/lumpkg.registry"));
        EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"install"});
    }
}

TEST_F(Lumpkg, CheckAsksForAFullRepairWhenFilesOrTheRecordAreDamaged) {
    QTemporaryDir repository;
    makePackages(repository.path());
    QTemporaryDir install;
    expectInstalls(install.path(), {QUrl::fromLocalFile(repository.path()).toString()});
    // The installed copy runs from "<product>/lumpkg/" without an --installdir.
    const QString installedTool = install.filePath("lumpkg/lumpkg");
    QDir().mkpath(install.filePath("lumpkg"));
    ASSERT_TRUE(QFile::copy(lumpkg, installedTool));
    const auto check = [&] {
        QProcess process;
        process.start(installedTool, {"check"});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(check(), "RepairMode: Regular");
    test::writeFile(install.filePath("data/payload.bin"), "changed");
    EXPECT_EQ(check(), "RepairMode: Full");
    ASSERT_TRUE(QFile::remove(install.filePath("lumpkg.registry")));
    EXPECT_EQ(check(), "RepairMode: Full");
}

TEST_F(Lumpkg, BadCommandLinesFailWithOneLine) {
    QTemporaryDir install;
    const QList<QStringList> commands = {{"frobnicate"},
                                         {},
                                         {"install"},
                                         {"install", "lumo-installer"},
                                         {"set-config", "Other", "x"},
                                         {"set-config", "RepositoryUrl", "ftp://host/"},
                                         {"update"},
                                         {"install", "lumo-installer", "--bogus"}};
    for (const QStringList& command : commands) {
        const LumpkgRun run = runLumpkg(install.path(), command);
        EXPECT_NE(run.exitCode, 0) << command.join(' ').toStdString();
        ASSERT_EQ(run.errors.size(), 1) << command.join(' ').toStdString();
        EXPECT_TRUE(run.errors.first().startsWith("lumpkg: "));
    }
}

TEST_F(Lumpkg, PlainHttpReachesOnlyThisMachine) {
    QTemporaryDir install;
    ASSERT_EQ(runLumpkg(install.path(), {"init"}).exitCode, 0);
    struct Case {
        QString url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/p/", true}, {"http://127.1.2.3/p/", true},
        {"http://localhost:8080/p/", true}, {"http://192.0.2.7/p/", false},
        {"HTTP://192.0.2.7/p/", false},     {"http://user:secret@198.51.100.1:8080/p/", false},
    };
    for (const Case& test : cases) {
        const LumpkgRun run = runLumpkg(install.path(), {"set-config", "RepositoryUrl", test.url});
        EXPECT_EQ(run.exitCode == 0, test.accepted) << test.url.toStdString();
        if (test.accepted)
            continue;
        ASSERT_EQ(run.errors.size(), 1) << test.url.toStdString();
        EXPECT_TRUE(run.errors.first().startsWith(
            "lumpkg: plain http is allowed only to this machine; use https for "))
            << run.errors.first().toStdString();
        EXPECT_FALSE(run.errors.first().contains("secret"));
    }

    // A configuration changed behind its back is refused when it is used.
    ASSERT_TRUE(test::writeFile(install.path() + "/.lumpkg/config.json",
                                R"({"RepositoryUrl": ["http://192.0.2.7/p/"]})"));
    const LumpkgRun update = runLumpkg(install.path(), {"update"});
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_EQ(update.errors, QStringList{"lumpkg: plain http is allowed only to this machine; "
                                         "use https for http://192.0.2.7/p/"});
}

TEST_F(Lumpkg, RepositoriesFromAFileAreKeptForItsOwnerOnly) {
    QTemporaryDir install;
    QTemporaryDir repository;
    makePackages(repository.path());
    const QString packagesUrl = QUrl::fromLocalFile(repository.path()).toString() + '/';
    const QString values = install.filePath("values");
    ASSERT_TRUE(test::writeFile(values, "https://user:secret@a.example/p/\n\n" +
                                            packagesUrl.toUtf8() + "\n"));
    ASSERT_EQ(runLumpkg(install.path(), {"init"}).exitCode, 0);
    const LumpkgRun set = runLumpkg(
        install.path(), {"set-config", "RepositoryUrl", "--values-file=\"" + values + '"'});
    ASSERT_EQ(set.exitCode, 0) << set.errors.join('\n').toStdString();
    const LumpkgRun config = runLumpkg(install.path(), {"get-config", "RepositoryUrl"});
    EXPECT_EQ(config.output,
              QStringList{"RepositoryUrl: https://user:secret@a.example/p/ " + packagesUrl});
    EXPECT_EQ(QFile::permissions(install.path() + "/.lumpkg/config.json"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const LumpkgRun missing =
        runLumpkg(install.path(),
                  {"set-config", "RepositoryUrl", "--values-file=" + install.filePath("none")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors, QStringList{"lumpkg: not a file: " + install.filePath("none")});
}

// The one line a refused update prints for a single repository, up to the refusal's reason.
QString refusalLine(const QString& repository, const QString& reason) {
    return "lumpkg: no repository answered with a trusted package index: " + maskedUrl(repository) +
           " (" + reason;
}

void configure(const QString& installDir, const QStringList& repositories) {
    ASSERT_EQ(runLumpkg(installDir, {"init"}).exitCode, 0);
    const LumpkgRun set =
        runLumpkg(installDir, QStringList{"set-config", "RepositoryUrl"} + repositories);
    ASSERT_EQ(set.exitCode, 0) << set.errors.join('\n').toStdString();
}

TEST_F(Lumpkg, AnIndexThatIsNotTrustedIsRefusedAndTheNextRepositoryIsUsed) {
    QTemporaryDir folder;
    const Packages good = makePackages(folder.path(), "payload", validFor(10));
    const QList<PackageEntry> entries{good.entry};
    const SecretKey untrusted = newKey();
    // A key the operator put in place, but in a file any user could have replaced.
    const SecretKey loose = newKey();
    const QString root = test::systemRootForTests();
    ASSERT_TRUE(test::trustKey(root, loose.publicKey, "loose"));
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/etc/velmora/trusted-keys/loose.pub"), 0666), 0);

    const QByteArray current = writePackageIndex(entries, validFor(11));
    const QByteArray oldFormat = writePackageIndex(entries);
    const DocumentValidity expired{10, QDateTime::currentDateTimeUtc().addDays(-1)};
    const QByteArray expiredIndex = writePackageIndex(entries, expired);
    const QByteArray older = writePackageIndex(entries, validFor(3));
    QByteArray otherComment = test::signatureOf(current);
    otherComment.replace("timestamp:1700000000", "timestamp:1800000000");
    QByteArray garbage;
    for (int index = 0; index < 300; ++index)
        garbage += char(index * 37 + 11);

    struct Attack {
        const char* name;
        QByteArray index;
        std::optional<QByteArray> signature;
        QString reason; // the start of the reason given
        qint64 seenBefore = 0;
        bool pinned = false;
    };
    const Attack attacks[] = {
        {"signed by an untrusted key", current, test::signatureOf(current, untrusted),
         "not signed by a trusted key: no trusted key with id " +
             keyIdText(untrusted.publicKey.id) + ")"},
        {"signature removed", current, std::nullopt, "not signed by a trusted key: no signature)"},
        {"signature of another file", current, good.signature,
         "not signed by a trusted key: signature does not match)"},
        {"truncated signature", current,
         test::signatureOf(current).left(test::signatureOf(current).size() / 2),
         "not signed by a trusted key: malformed signature file: "},
        {"garbage signature", current, garbage,
         "not signed by a trusted key: malformed signature file: "},
        {"changed trusted comment", current, otherComment,
         "not signed by a trusted key: trusted comment signature does not match)"},
        {"signed without a version and an expiry", oldFormat, test::signatureOf(oldFormat),
         "signed index without a version and an expiry)"},
        {"expired", expiredIndex, test::signatureOf(expiredIndex),
         "index expired at " + formatUtcTime(expired.expires) + ")"},
        {"older than one seen before", older, test::signatureOf(older),
         "index version 3 is older than version 5 seen before)", 5},
        {"not the index the metadata names", current, test::signatureOf(current),
         "index differs from the one the repository's signed metadata names)", 0, true},
        {"signed by a key in a file others may write", current, test::signatureOf(current, loose),
         "not signed by a trusted key: no trusted key with id " + keyIdText(loose.publicKey.id) +
             ")"},
    };

    test::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    serve(server, "/good/", good);
    const QByteArray newer = writePackageIndex(entries, validFor(5));
    serve(server, "/newer/", newer, test::signatureOf(newer), good.archive);
    const QString attacked = server.urlString("/attacked/");
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        serve(server, "/attacked/", attack.index, attack.signature, good.archive);

        for (const QStringList& repositories :
             {QStringList{attacked}, QStringList{attacked, server.urlString("/good/")}}) {
            QTemporaryDir install;
            if (attack.seenBefore > 0) {
                configure(install.path(), {server.urlString("/newer/")});
                ASSERT_EQ(runLumpkgWhileServing(install.path(), {"update"}).exitCode, 0);
            }
            configure(install.path(), repositories);
            const QString kept = install.filePath(".lumpkg/index.json");
            const QString seen = install.filePath(".lumpkg/seen-versions.json");
            const QByteArray keptBefore = test::contentOf(kept);
            const QByteArray seenBefore = test::contentOf(seen);

            QStringList updateCommand{"update"};
            if (attack.pinned)
                updateCommand.append("--index-sha256=" + sha256Of(good.index));
            const LumpkgRun update = runLumpkgWhileServing(install.path(), updateCommand);
            if (repositories.size() == 1) {
                EXPECT_EQ(update.exitCode, 1);
                ASSERT_EQ(update.errors.size(), 1) << update.errors.join('\n').toStdString();
                EXPECT_TRUE(update.errors.first().startsWith(refusalLine(attacked, attack.reason)))
                    << update.errors.first().toStdString();
                EXPECT_TRUE(update.errors.first().endsWith(')'));
                EXPECT_EQ(test::contentOf(kept), keptBefore);
                EXPECT_EQ(test::contentOf(seen), seenBefore);
                if (attack.seenBefore == 0) {
                    const LumpkgRun install_ = runLumpkgWhileServing(
                        install.path(), {"install", "lumo-installer", "--format=json"});
                    EXPECT_EQ(install_.errors,
                              QStringList{"lumpkg: no package index: run update first"});
                }
                expectNothingInstalled(install.path());
                continue;
            }
            ASSERT_EQ(update.exitCode, 0) << update.errors.join('\n').toStdString();
            EXPECT_TRUE(update.errors.isEmpty()) << update.errors.join('\n').toStdString();
            EXPECT_EQ(test::contentOf(kept), good.index);
            EXPECT_EQ(test::contentOf(install.filePath(".lumpkg/index-source")),
                      server.urlString("/good/").toUtf8());
            const LumpkgRun installed = runLumpkgWhileServing(
                install.path(), {"install", "lumo-installer", "--format=json"});
            EXPECT_EQ(installed.exitCode, 0) << installed.errors.join('\n').toStdString();
            EXPECT_TRUE(QFileInfo(install.filePath("lumo-installer")).isExecutable());
        }
    }
}

TEST_F(Lumpkg, SeenVersionsOutliveTheRunThatSawThem) {
    QTemporaryDir folder;
    const Packages packages = makePackages(folder.path(), "payload", validFor(7));
    const QByteArray older = writePackageIndex({packages.entry}, validFor(6));
    test::HttpTestServer server;
    serve(server, "/repo/", packages);
    QTemporaryDir install;
    configure(install.path(), {server.urlString("/repo/")});

    // The same version again is no replay; one below it is, in every later run.
    ASSERT_EQ(runLumpkgWhileServing(install.path(), {"update"}).exitCode, 0);
    ASSERT_EQ(runLumpkgWhileServing(install.path(), {"update"}).exitCode, 0);
    serve(server, "/repo/", older, test::signatureOf(older), packages.archive);
    for (int run = 0; run < 2; ++run) {
        const LumpkgRun update = runLumpkgWhileServing(install.path(), {"update"});
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_EQ(update.errors,
                  QStringList{refusalLine(server.urlString("/repo/"),
                                          "index version 6 is older than version 7 seen before)")});
    }
    EXPECT_EQ(test::contentOf(install.filePath(".lumpkg/index.json")), packages.index);

    // A record of seen versions that cannot be read forgets nothing: update stops.
    ASSERT_TRUE(test::writeFile(install.filePath(".lumpkg/seen-versions.json"), "{\"A\": -1}"));
    serve(server, "/repo/", packages);
    const LumpkgRun damaged = runLumpkgWhileServing(install.path(), {"update"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.errors, QStringList{"lumpkg: the record of seen index versions is damaged: " +
                                          install.filePath(".lumpkg/seen-versions.json")});
}

// What update accepted is checked again when a package is installed.
TEST_F(Lumpkg, InstallRefusesAKeptIndexThatIsNoLongerTrusted) {
    QTemporaryDir folder;
    const Packages packages = makePackages(folder.path(), "payload", validFor(10));
    const DocumentValidity shortLived = validFor(10, 5);
    const QByteArray expiring = writePackageIndex({packages.entry}, shortLived);
    const QByteArray older = writePackageIndex({packages.entry}, validFor(3));
    test::HttpTestServer server;
    serve(server, "/repo/", packages);
    serve(server, "/expiring/", expiring, test::signatureOf(expiring), packages.archive);

    struct Case {
        const char* name;
        QString repository;
        std::function<void(const QString& state)> afterUpdate;
        QString reason;
    };
    const Case cases[] = {
        {"expired since the update", "/expiring/",
         [&](const QString&) {
             while (QDateTime::currentDateTimeUtc() <= shortLived.expires)
                 QThread::msleep(100);
         },
         "index expired at " + formatUtcTime(shortLived.expires)},
        {"kept copy replaced by an older signed one", "/repo/",
         [&](const QString& state) {
             test::writeFile(state + "/index.json", older);
             test::writeFile(state + "/index.json.minisig", test::signatureOf(older));
         },
         "index version 3 is older than version 10 seen before"},
        {"kept signature removed", "/repo/",
         [&](const QString& state) { QFile::remove(state + "/index.json.minisig"); },
         "not signed by a trusted key: no signature"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir install;
        const QString repository = server.urlString(test.repository);
        configure(install.path(), {repository});
        const LumpkgRun update = runLumpkgWhileServing(install.path(), {"update"});
        ASSERT_EQ(update.exitCode, 0) << update.errors.join('\n').toStdString();
        test.afterUpdate(install.filePath(".lumpkg"));
        const LumpkgRun run =
            runLumpkgWhileServing(install.path(), {"install", "lumo-installer", "--format=json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors,
                  QStringList{"lumpkg: the package index from " + maskedUrl(repository) +
                              " is no longer trusted (" + test.reason + "): run update"});
        expectNothingInstalled(install.path());
        EXPECT_TRUE(
            server.requestsFor(test.repository.toUtf8() + "lumo-installer-1.0.0.zip").isEmpty());
    }
}

// A mirror that serves the signed index but another archive: the download stops at the
// indexed size, nothing is unpacked, and the next repository's archive is used.
TEST_F(Lumpkg, AReplacedPackageIsRefusedAndTheNextRepositoryServesIt) {
    QTemporaryDir folder;
    const Packages good = makePackages(folder.path(), "payload", validFor(10));
    QByteArray sameSize = good.archive;
    sameSize[sameSize.size() / 2] = char(sameSize[sameSize.size() / 2] ^ 0x55);
    // At most 4 MB/s: a download not bounded by the indexed size would run for minutes.
    test::ScriptedResponse endless = test::ScriptedResponse::ok(good.archive);
    endless.endless = true;
    endless.trickleBytes = 4096;
    endless.trickleInterval = std::chrono::milliseconds(1);
    // Broken off halfway: its bytes stay for a resumption, which the next repository continues.
    QByteArray changedEarly = good.archive;
    changedEarly[10] = char(changedEarly[10] ^ 0x55);
    test::ScriptedResponse dropped = test::ScriptedResponse::ok(changedEarly);
    dropped.dropAfterBytes = changedEarly.size() / 2;
    struct Case {
        const char* name;
        test::ScriptedResponse archive;
        QStringList leftInTemporaryFolder;
    };
    const Case cases[] = {
        {"same size, other bytes", test::ScriptedResponse::ok(sameSize), {}},
        {"shorter", test::ScriptedResponse::ok(good.archive.left(good.archive.size() - 10)), {}},
        {"longer without end", endless, {}},
        {"other bytes, broken off", dropped, {"lumo-installer-1.0.0.zip.partial"}},
    };
    test::HttpTestServer server;
    serve(server, "/good/", good);
    // As any static file server does: a resumed download gets only the rest.
    test::ScriptedResponse ranges = test::ScriptedResponse::ok(good.archive);
    ranges.acceptRanges = true;
    server.setResponse("/good/lumo-installer-1.0.0.zip", ranges);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        serve(server, "/mirror/", good);
        server.setResponse("/mirror/lumo-installer-1.0.0.zip", test.archive);
        for (const QStringList& repositories :
             {QStringList{server.urlString("/mirror/")},
              QStringList{server.urlString("/mirror/"), server.urlString("/good/")}}) {
            QTemporaryDir install;
            configure(install.path(), repositories);
            ASSERT_EQ(runLumpkgWhileServing(install.path(), {"update"}).exitCode, 0);
            QElapsedTimer timer;
            timer.start();
            const LumpkgRun run = runLumpkgWhileServing(
                install.path(), {"install", "lumo-installer", "--format=json"});
            EXPECT_LT(timer.elapsed(), 30000);
            if (repositories.size() == 1) {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_EQ(run.errors, QStringList{"lumpkg: no repository delivered a verified "
                                                  "lumo-installer-1.0.0.zip"});
                expectNothingInstalled(install.path());
                EXPECT_EQ(QDir(install.filePath("tmp"))
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                          test.leftInTemporaryFolder);
                continue;
            }
            EXPECT_EQ(run.exitCode, 0) << run.errors.join('\n').toStdString();
            EXPECT_EQ(test::contentOf(install.filePath("data/payload.bin")), "payload");
        }
    }
}

TEST_F(Lumpkg, AFolderRepositoryIsCheckedWhenSignedAndUsedWithAWarningWhenNot) {
    const SecretKey untrusted = newKey();
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const Packages&)> change;
        QString warningOrRefusal; // empty: neither
        bool accepted;
    };
    const Case cases[] = {
        {"signed by a trusted key", [](const QString&, const Packages&) {}, "", true},
        {"not signed",
         [](const QString& folder, const Packages&) {
             QFile::remove(folder + "/index.json.minisig");
         },
         "lumpkg: warning: the package index of %1 is not signed; the folder is used as it is",
         true},
        {"signed by an untrusted key",
         [&](const QString& folder, const Packages& packages) {
             test::writeFile(folder + "/index.json.minisig",
                             test::signatureOf(packages.index, untrusted));
         },
         "no trusted key with id " + keyIdText(untrusted.publicKey.id) + ")", false},
        {"signature file too long to be one",
         [](const QString& folder, const Packages& packages) {
             test::writeFile(folder + "/index.json.minisig",
                             packages.signature + QByteArray(maxSignatureFileBytes, '\n'));
         },
         "malformed signature file: over 8192 bytes)", false},
        {"signature file a folder",
         [](const QString& folder, const Packages&) {
             QFile::remove(folder + "/index.json.minisig");
             QDir().mkpath(folder + "/index.json.minisig");
         },
         "malformed signature file: ", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir repository;
        const Packages packages = makePackages(repository.path());
        test.change(repository.path(), packages);
        const QString url = QUrl::fromLocalFile(repository.path()).toString() + '/';
        QTemporaryDir install;
        configure(install.path(), {url});
        const LumpkgRun update = runLumpkg(install.path(), {"update"});
        EXPECT_EQ(update.exitCode == 0, test.accepted);
        if (test.warningOrRefusal.isEmpty()) {
            EXPECT_TRUE(update.errors.isEmpty()) << update.errors.join('\n').toStdString();
        } else {
            ASSERT_EQ(update.errors.size(), 1);
            const QString expected =
                test.accepted
                    ? test.warningOrRefusal.arg(maskedUrl(url))
                    : refusalLine(url, "not signed by a trusted key: ") + test.warningOrRefusal;
            EXPECT_TRUE(update.errors.first().startsWith(expected))
                << update.errors.first().toStdString();
        }
        const LumpkgRun install_ =
            runLumpkg(install.path(), {"install", "lumo-installer", "--format=json"});
        EXPECT_EQ(install_.exitCode == 0, test.accepted)
            << install_.errors.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(install.filePath("lumo-installer")), test.accepted);
    }
}

TEST_F(Lumpkg, ARepositorySignedWithMinisignIsAccepted) {
    const QString minisign = QStandardPaths::findExecutable("minisign");
    ASSERT_FALSE(minisign.isEmpty()) << "minisign is not installed (./scripts/deps installs it)";
    QTemporaryDir folder;
    const Packages packages = makePackages(folder.path(), "payload", validFor(1));
    QFile::remove(folder.filePath("index.json.minisig"));
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(minisign, arguments);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    };
    run({"-G", "-W", "-p", folder.filePath("m.pub"), "-s", folder.filePath("m.key")});
    run({"-S", "-s", folder.filePath("m.key"), "-m", folder.filePath("index.json")});
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("index.json.minisig")));
    ASSERT_TRUE(
        test::trustKeyFile(test::systemRootForTests(), folder.filePath("m.pub"), "minisign"));

    test::HttpTestServer server;
    serve(server, "/repo/", packages.index, test::contentOf(folder.filePath("index.json.minisig")),
          packages.archive);
    QTemporaryDir install;
    configure(install.path(), {server.urlString("/repo/")});
    const LumpkgRun update = runLumpkgWhileServing(install.path(), {"update"});
    ASSERT_EQ(update.exitCode, 0) << update.errors.join('\n').toStdString();
    const LumpkgRun installed =
        runLumpkgWhileServing(install.path(), {"install", "lumo-installer", "--format=json"});
    EXPECT_EQ(installed.exitCode, 0) << installed.errors.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(install.filePath("lumo-installer")).isExecutable());
}

TEST_F(Lumpkg, UpdateTakesOnlyAnIndexWithOneOfTheGivenDigests) {
    QTemporaryDir repository;
    const Packages packages = makePackages(repository.path());
    const QString digest = sha256Of(packages.index);
    QTemporaryDir install;
    configure(install.path(), {QUrl::fromLocalFile(repository.path()).toString()});

    const LumpkgRun other =
        runLumpkg(install.path(), {"update", "--index-sha256=" + QString(64, 'b')});
    EXPECT_EQ(other.exitCode, 1);
    ASSERT_EQ(other.errors.size(), 1);
    EXPECT_TRUE(other.errors.first().contains(
        "index differs from the one the repository's signed metadata names"))
        << other.errors.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(install.filePath(".lumpkg/index.json")));

    const LumpkgRun update =
        runLumpkg(install.path(), {"update", "--index-sha256=" + QString(64, 'b') + ',' + digest});
    ASSERT_EQ(update.exitCode, 0) << update.errors.join('\n').toStdString();
    const LumpkgRun install_ =
        runLumpkg(install.path(), {"install", "lumo-installer", "--format=json"});
    EXPECT_EQ(install_.exitCode, 0) << install_.errors.join('\n').toStdString();

    // Options the command line refuses end with 2, refusals of a command with 1.
    struct Bad {
        QStringList arguments;
        QString error;
        int exitCode = 2;
    };
    const QString hexOnly =
        "lumpkg: --index-sha256= takes SHA-256 digests in lower-case hex, separated by commas";
    const std::vector<Bad> bad = {
        {{"update", "--index-sha256=" + QString(64, 'A')}, hexOnly},
        {{"update", "--index-sha256=" + QString(63, 'a')}, hexOnly},
        {{"update", "--index-sha256=" + QString(63, 'a') + 'g'}, hexOnly},
        {{"update", "--index-sha256=" + digest + ','}, hexOnly},
        {{"update", "--index-sha256="}, hexOnly},
        {{"install", "lumo-installer", "--index-sha256=" + digest},
         "lumpkg: --index-sha256= goes with update only"},
        {{"set-config", "IndexSha256", digest},
         "lumpkg: set-config knows only the key RepositoryUrl",
         1},
    };
    for (const Bad& run : bad) {
        const LumpkgRun result = runLumpkg(install.path(), run.arguments);
        EXPECT_EQ(result.exitCode, run.exitCode) << run.arguments.join(' ').toStdString();
        EXPECT_EQ(result.errors, QStringList{run.error}) << run.arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace lumo
