#include "core/file_hash.h"
#include "core/json.h"
#include "repository/package_index.h"
#include "tests/support/http_test_server.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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

// A package folder with one package "lumo-installer" and its index.
QByteArray makePackages(const QString& folder, const QByteArray& payload = "payload") {
    const QString archive = folder + "/lumo-installer-1.0.0.zip";
    test::writeZip(archive, {{"lumo-installer", 0100000, 0755, "#!/bin/sh\nexit 0\n"},
                             {"data/", 0040000, 0755},
                             {"data/payload.bin", 0100000, 0644, payload}});
    PackageEntry entry{"lumo-installer", "1.0.0", "lumo-installer-1.0.0.zip",
                       QFileInfo(archive).size(), sha256HexOfFile(archive).value_or(QString())};
    test::writeFile(folder + "/index.json", writePackageIndex({entry}));
    return test::contentOf(archive);
}

QList<int> percents(const QStringList& lines) {
    QList<int> values;
    for (const QString& line : lines) {
        const QJsonObject object = parseJsonObject(line.toUtf8());
        values.append(int(objectMember(object, "data").value("percents").toDouble()));
    }
    return values;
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

TEST(Lumpkg, InstallsFromAFolderRepositoryAndReportsItsConfiguration) {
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

TEST(Lumpkg, InstallsOverHttpsAndHttpAndFallsBackToTheNextRepository) {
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

TEST(Lumpkg, AnInterruptedDownloadIsResumedWhereItStopped) {
    QTemporaryDir repository;
    QByteArray payload;
    for (int index = 0; payload.size() < (8 << 20); ++index)
        payload += QByteArray::number(qint64(index) * 7919) + ';';
    const QByteArray archive = makePackages(repository.path(), payload);
    test::HttpTestServer server;
    test::ScriptedResponse stalled = test::ScriptedResponse::ok(archive);
    stalled.stallAfterBytes = archive.size() / 2;
    test::ScriptedResponse resumable = test::ScriptedResponse::ok(archive);
    resumable.acceptRanges = true;
    server.setResponse("/index.json", test::ScriptedResponse::ok(
                                          test::contentOf(repository.filePath("index.json"))));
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

TEST(Lumpkg, ACorruptedOrHostilePackageInstallsNothing) {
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

TEST(Lumpkg, CheckAsksForAFullRepairWhenFilesOrTheRecordAreDamaged) {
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

TEST(Lumpkg, BadCommandLinesFailWithOneLine) {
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

TEST(Lumpkg, PlainHttpReachesOnlyThisMachine) {
    QTemporaryDir install;
    ASSERT_EQ(runLumpkg(install.path(), {"init"}).exitCode, 0);
    struct Case {
        QString url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/p/", true},
        {"http://127.1.2.3/p/", true},
        {"http://localhost:8080/p/", true},
        {"http://192.0.2.7/p/", false},
        {"HTTP://192.0.2.7/p/", false},
        {"http://user:secret@198.51.100.1:8080/p/", false},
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

TEST(Lumpkg, RepositoriesFromAFileAreKeptForItsOwnerOnly) {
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

} // namespace
} // namespace lumo
