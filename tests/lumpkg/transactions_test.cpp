// lumpkg as a package manager that keeps a folder whole: one writer at a time, installs and
// removals that a kill at any instant leaves wholly old or wholly new, files a new version
// drops removed and files it never installed left alone, a temporary folder on another file
// system, a full disk.

#include "lumpkg/folder_lock.h"
#include "tests/support/built_tools.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/test_signing.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace lumo {
namespace {

const QString lumpkg = QStringLiteral(LUMO_BIN_DIR "/lumpkg");
const QString packageName = QStringLiteral("lumo-tool");

using Files = std::map<QString, QByteArray>;

// Data that does not compress, so that the archive is as large as what it unpacks to.
QByteArray randomBytes(int size, int seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Two versions of one package: the second changes most files, keeps one as it was, drops a
// folder of three and brings two in new folders.
Files firstVersion() {
    Files files{{"bin/tool", "#!/bin/sh\necho 1\n"},
                {"share/doc/readme", "the same in both\n"},
                {"data/keep", "first\n"},
                {"old/only1", "dropped\n"},
                {"old/only2", "dropped\n"},
                {"old/deep/only3", "dropped\n"},
                // Large enough for the download to take many steps.
                {"lib/big.bin", randomBytes(1 << 20, 1)}};
    for (int i = 0; i < 10; ++i)
        files[QStringLiteral("lib/lib%1.so").arg(i)] = QByteArray(2000 + i, char('a' + i));
    return files;
}

Files secondVersion() {
    Files files{{"bin/tool", "#!/bin/sh\necho 2\n"}, {"share/doc/readme", "the same in both\n"},
                {"data/keep", "second\n"},           {"new/one", "new\n"},
                {"new/deep/two", "new\n"},           {"lib/big.bin", randomBytes(1 << 20, 2)}};
    for (int i = 0; i < 10; ++i)
        files[QStringLiteral("lib/lib%1.so").arg(i)] = QByteArray(3000 + i, char('k' + i));
    return files;
}

// Files of the folder's owner that no package installed.
const Files ownFiles{
    {"notes.txt", "mine\n"}, {"old/user-file", "mine too\n"}, {"lib/user.so", "x"}};

void writeFiles(const QString& folder, const Files& files) {
    for (const auto& [path, content] : files)
        ASSERT_TRUE(test::writeFile(folder + '/' + path, content)) << path.toStdString();
}

// A repository below `served` with the package at `version`, signed with the key `keyBase`,
// built as the vendor builds one; its packages folder, relative to `served`.
QString buildRepository(const QString& served, const QString& version, const Files& files,
                        const QString& keyBase) {
    const QString content = served + "/../content-" + version;
    writeFiles(content, files);
    const QString repository = "repository-" + version;
    // Every repository carries a bootstrap archive; this one is never fetched.
    const QString bootstrap = served + "/../bootstrap";
    EXPECT_TRUE(test::writeFile(bootstrap + "/lumpkg", "#!/bin/sh\n"));
    const test::ToolRun built = test::runBuiltTool(
        "lumo-repo", {"build", served + '/' + repository, "--bootstrap", bootstrap, "--package",
                      packageName + ':' + version + ':' + content, "--key", keyBase + ".key"});
    EXPECT_EQ(built.exitCode, 0) << built.output.toStdString();
    return '/' + repository + "/packages/";
}

struct LumpkgRun {
    int exitCode = -1; // -9 when it was killed (only a fault point kills it here), -1 when it
                       // did not end
    QString output;
    QString errors;
};

LumpkgRun runLumpkg(const QString& installDir, const QStringList& command,
                    const QString& tempDir = {}, int faultPoint = 0) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (faultPoint > 0)
        environment.insert("LUMPKG_FAULT_POINT", QString::number(faultPoint));
    process.setProcessEnvironment(environment);
    process.start(lumpkg,
                  QStringList{"--installdir=" + installDir,
                              "--tempdir=" + (tempDir.isEmpty() ? installDir + "/tmp" : tempDir)} +
                      command);
    LumpkgRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -9;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void expectRuns(const QString& installDir, const QStringList& command,
                const QString& tempDir = {}) {
    const LumpkgRun run = runLumpkg(installDir, command, tempDir);
    EXPECT_EQ(run.exitCode, 0) << command.join(' ').toStdString() << ": "
                               << run.errors.toStdString();
}

// An install folder configured for `repository`, with its index fetched.
void configure(const QString& installDir, const QString& repository, const QString& tempDir = {}) {
    expectRuns(installDir, {"init"}, tempDir);
    expectRuns(installDir, {"set-config", "RepositoryUrl", repository}, tempDir);
    expectRuns(installDir, {"update"}, tempDir);
}

// The package's files as they lie in the folder: everything but lumpkg's own and the owner's.
Files packageFilesIn(const QString& installDir) {
    Files found;
    QDirIterator files(installDir, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir(installDir).relativeFilePath(files.next());
        if (path.startsWith(".lumpkg/") || path.startsWith("tmp/") || path == "lumpkg.registry" ||
            ownFiles.count(path))
            continue;
        found[path] = test::contentOf(installDir + '/' + path);
    }
    return found;
}

// What `lumpkg list --format=json` says of the package: its version and number of files, or
// nothing when it is not installed.
std::optional<std::pair<QString, int>> listed(const QString& installDir) {
    const LumpkgRun run = runLumpkg(installDir, {"list", "--format=json"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QJsonArray packages =
        QJsonDocument::fromJson(run.output.toUtf8()).object().value("data").toArray();
    for (const QJsonValue& package : packages)
        if (package["name"].toString() == packageName)
            return std::pair{package["version"].toString(), package["files"].toInt()};
    return std::nullopt;
}

// The state every command must find after any interruption: no change half made, a record
// that matches the folder, and the owner's files as they were.
void expectWhole(const QString& installDir, const std::vector<std::pair<QString, Files>>& allowed) {
    const LumpkgRun check = runLumpkg(installDir, {"check"});
    EXPECT_EQ(check.output.trimmed(), "RepairMode: Regular") << check.errors.toStdString();
    const Files present = packageFilesIn(installDir);
    const std::optional<std::pair<QString, int>> record = listed(installDir);
    bool matched = false;
    for (const auto& [version, files] : allowed) {
        if (present != files)
            continue;
        matched = true;
        if (files.empty())
            EXPECT_FALSE(record) << "a record of a package that is not there";
        else
            EXPECT_EQ(record, std::pair(version, int(files.size())));
    }
    EXPECT_TRUE(matched) << "a mix of versions: "
                         << QStringList([&] {
                                QStringList names;
                                for (const auto& [path, content] : present)
                                    names.append(path + '=' + QString::fromUtf8(content.left(8)));
                                return names;
                            }())
                                .join(", ")
                                .toStdString();
    for (const auto& [path, content] : ownFiles)
        EXPECT_EQ(test::contentOf(installDir + '/' + path), content) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(installDir + "/.lumpkg/journal.json"));
}

void copyFolder(const QString& from, const QString& to) {
    ASSERT_EQ(QProcess::execute("cp", {"-a", from, to}), 0);
}

class LumpkgChanges : public ::testing::Test {
protected:
    // Signed repositories served over plain http on this machine, so that the download runs
    // in many steps as it does from the vendor.
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        ASSERT_EQ(test::runBuiltTool("lumo-repo", {"keygen", work.filePath("key")}).exitCode, 0);
        ASSERT_TRUE(
            test::trustKeyFile(test::systemRootForTests(), work.filePath("key.pub"), "changes"));
        QDir().mkpath(work.filePath("served"));
        server = std::make_unique<test::NginxFixture>(work.filePath("served"));
        ASSERT_TRUE(server->isRunning()) << server->errorString().toStdString();
        first = repositoryWith("1.0.0", firstVersion());
        second = repositoryWith("2.0.0", secondVersion());
    }
    QString repositoryWith(const QString& version, const Files& files) {
        return server->httpUrl(
            buildRepository(work.filePath("served"), version, files, work.filePath("key")));
    }
    // A folder with the first version installed and the owner's files, configured for the
    // second version's repository.
    QString folderWithFirstVersion(const QString& name) {
        const QString installDir = work.filePath(name);
        configure(installDir, first);
        expectRuns(installDir, {"install", packageName});
        writeFiles(installDir, ownFiles);
        expectRuns(installDir, {"set-config", "RepositoryUrl", second});
        expectRuns(installDir, {"update"});
        return installDir;
    }

    QTemporaryDir work;
    std::unique_ptr<test::NginxFixture> server;
    QString first;
    QString second;
};

// A newer version replaces the older one whole: the files it dropped are gone with their
// emptied folders, the owner's files and their folders stay, the record lists the new files.
TEST_F(LumpkgChanges, ANewerVersionReplacesTheOldOneAndDropsWhatItNoLongerHas) {
    const QString installDir = folderWithFirstVersion("product");
    ASSERT_EQ(listed(installDir), std::pair(QStringLiteral("1.0.0"), int(firstVersion().size())));
    expectRuns(installDir, {"install", packageName});
    EXPECT_EQ(packageFilesIn(installDir), secondVersion());
    expectWhole(installDir, {{"2.0.0", secondVersion()}});
    EXPECT_FALSE(QFileInfo::exists(installDir + "/old/deep"));
    EXPECT_TRUE(QFileInfo::exists(installDir + "/old/user-file"));

    const LumpkgRun text = runLumpkg(installDir, {"list"});
    EXPECT_EQ(text.output, "lumo-tool 2.0.0 (16 files)\n");
}

// Killed at every fault point of an install over the older version, from the download to the
// journal's removal, and then the next command killed once more while it puts things right:
// a later command always finds the old version or the new one, whole.
TEST_F(LumpkgChanges, AnInstallKilledAtAnyPointLeavesTheOldVersionOrTheNew) {
    const QString prepared = folderWithFirstVersion("prepared");
    int killedRuns = 0;
    for (int point = 1;; ++point) {
        SCOPED_TRACE(point);
        const QString installDir = work.filePath(QStringLiteral("run-%1").arg(point));
        copyFolder(prepared, installDir);
        const LumpkgRun install = runLumpkg(installDir, {"install", packageName}, {}, point);
        if (install.exitCode == 0) {
            expectWhole(installDir, {{"2.0.0", secondVersion()}});
            break;
        }
        ASSERT_EQ(install.exitCode, -9) << install.errors.toStdString();
        ++killedRuns;
        // The repair itself cut short at one of its own first points.
        runLumpkg(installDir, {"list"}, {}, 1 + point % 4);
        expectWhole(installDir, {{"1.0.0", firstVersion()}, {"2.0.0", secondVersion()}});
        // The installer's next try finds a folder it can install into, and nothing of the
        // killed run is left.
        expectRuns(installDir, {"install", packageName});
        expectWhole(installDir, {{"2.0.0", secondVersion()}});
        EXPECT_EQ(QDir(installDir + "/.lumpkg")
                      .entryList({"change-*"}, QDir::AllEntries | QDir::Hidden)
                      .join(' ')
                      .toStdString(),
                  "");
        QDir(installDir).removeRecursively();
        ASSERT_LT(point, 1000) << "the install never ends";
    }
    std::cout << "install killed at " << killedRuns << " points\n";
    EXPECT_GE(killedRuns, 50);
}

// The undo of a change killed just before its commit (every new file in place, the old ones
// set aside) killed in turn at each of its own points: the next command still puts the old
// version back whole.
TEST_F(LumpkgChanges, AnUndoKilledAtAnyPointIsFinishedByTheNextCommand) {
    const QString prepared = folderWithFirstVersion("prepared");
    const QString journal = "/.lumpkg/journal.json";
    // The folder an install leaves when killed at its last point before the commit: the last
    // kill that leaves a "prepared" journal. (The number of points varies from run to run with
    // the download's progress steps, so the folder is kept rather than the point.)
    const QString killedBeforeCommit = work.filePath("killed-before-commit");
    for (int point = 1;; ++point) {
        const QString installDir = work.filePath(QStringLiteral("scan-%1").arg(point));
        copyFolder(prepared, installDir);
        const LumpkgRun install = runLumpkg(installDir, {"install", packageName}, {}, point);
        if (install.exitCode == 0)
            break;
        if (test::contentOf(installDir + journal).contains("\"prepared\"")) {
            QDir(killedBeforeCommit).removeRecursively();
            copyFolder(installDir, killedBeforeCommit);
        }
        QDir(installDir).removeRecursively();
        ASSERT_LT(point, 1000) << "the install never ends";
    }
    ASSERT_TRUE(QFileInfo::exists(killedBeforeCommit + journal));

    int killedUndos = 0;
    for (int undoPoint = 1;; ++undoPoint) {
        SCOPED_TRACE(undoPoint);
        const QString installDir = work.filePath(QStringLiteral("undo-%1").arg(undoPoint));
        copyFolder(killedBeforeCommit, installDir);
        const LumpkgRun undo = runLumpkg(installDir, {"list"}, {}, undoPoint);
        if (undo.exitCode == 0) {
            expectWhole(installDir, {{"1.0.0", firstVersion()}});
            break;
        }
        ASSERT_EQ(undo.exitCode, -9) << undo.errors.toStdString();
        ++killedUndos;
        expectWhole(installDir, {{"1.0.0", firstVersion()}});
        EXPECT_FALSE(QFileInfo::exists(installDir + journal));
        QDir(installDir).removeRecursively();
        ASSERT_LT(undoPoint, 1000) << "the undo never ends";
    }
    // Every file moved back, the record, the removals: far more than a handful of points.
    EXPECT_GE(killedUndos, 10);
}

TEST_F(LumpkgChanges, ARemovalKilledAtAnyPointLeavesThePackageOrNothing) {
    const QString prepared = folderWithFirstVersion("prepared");
    for (int point = 1;; ++point) {
        SCOPED_TRACE(point);
        const QString installDir = work.filePath(QStringLiteral("run-%1").arg(point));
        copyFolder(prepared, installDir);
        const LumpkgRun removal = runLumpkg(installDir, {"remove", packageName}, {}, point);
        if (removal.exitCode == 0) {
            expectWhole(installDir, {{"", {}}});
            EXPECT_TRUE(QFileInfo::exists(installDir + "/old/user-file"));
            EXPECT_FALSE(QFileInfo::exists(installDir + "/old/deep"));
            break;
        }
        ASSERT_EQ(removal.exitCode, -9) << removal.errors.toStdString();
        expectWhole(installDir, {{"1.0.0", firstVersion()}, {"", {}}});
        QDir(installDir).removeRecursively();
        ASSERT_LT(point, 1000) << "the removal never ends";
    }
}

// remove takes only what the record names as the package's, never a path that leads out of
// the folder; a package that is not there is an error.
TEST_F(LumpkgChanges, RemoveTakesOnlyThePackagesOwnFiles) {
    const QString installDir = folderWithFirstVersion("product");
    const LumpkgRun unknown = runLumpkg(installDir, {"remove", "not-installed"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.errors, "lumpkg: package not installed: not-installed\n");

    // A record changed to name a file outside the folder and one inside lumpkg's own state.
    const QString outside = work.filePath("outside.txt");
    ASSERT_TRUE(test::writeFile(outside, "keep"));
    QFile recordFile(installDir + "/lumpkg.registry");
    ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
    QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    recordFile.close();
    QJsonArray packages = record["packages"].toArray();
    QJsonObject package = packages[0].toObject();
    QJsonArray files = package["files"].toArray();
    files.append(QJsonObject{{"path", "../outside.txt"}, {"size", 4}, {"sha256", ""}});
    files.append(QJsonObject{{"path", ".lumpkg/config.json"}, {"size", 4}, {"sha256", ""}});
    package["files"] = files;
    packages[0] = package;
    record["packages"] = packages;
    ASSERT_TRUE(test::writeFile(installDir + "/lumpkg.registry", QJsonDocument(record).toJson()));

    expectRuns(installDir, {"remove", packageName});
    EXPECT_EQ(test::contentOf(outside), "keep");
    EXPECT_TRUE(QFileInfo::exists(installDir + "/.lumpkg/config.json"));
    EXPECT_EQ(packageFilesIn(installDir), Files());
    EXPECT_EQ(listed(installDir), std::nullopt);
    for (const auto& [path, content] : ownFiles)
        EXPECT_EQ(test::contentOf(installDir + '/' + path), content) << path.toStdString();
}

// A second writer waits for the first; both end well, and the folder is whole.
TEST_F(LumpkgChanges, TwoInstallsAtOnceTakeTurns) {
    const QString installDir = folderWithFirstVersion("product");
    // Held by this test as another lumpkg would hold it: the install waits and changes nothing.
    const int held =
        ::open(QFile::encodeName(installDir + "/.lumpkg/lock").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess waiting;
    waiting.start(lumpkg, {"--installdir=" + installDir, "--tempdir=" + installDir + "/tmp",
                           "install", packageName});
    ASSERT_TRUE(waiting.waitForStarted());
    EXPECT_FALSE(waiting.waitForFinished(1500));
    EXPECT_EQ(packageFilesIn(installDir), firstVersion());
    EXPECT_FALSE(QFileInfo::exists(installDir + "/tmp/lumo-tool-2.0.0.zip.partial"));
    ::close(held);
    ASSERT_TRUE(waiting.waitForFinished(30000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();

    // Two at once, and a reader beside them.
    QProcess one, two, reader;
    for (QProcess* process : {&one, &two})
        process->start(lumpkg, {"--installdir=" + installDir, "--tempdir=" + installDir + "/tmp",
                                "install", packageName});
    reader.start(lumpkg, {"--installdir=" + installDir, "check"});
    for (QProcess* process : {&one, &two, &reader}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    EXPECT_EQ(reader.readAllStandardOutput(), "RepairMode: Regular\n");
    expectWhole(installDir, {{"2.0.0", secondVersion()}});
    EXPECT_EQ(QDir(installDir + "/tmp").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The lock's wait has an end, and a lock whose holder went away holds nobody up.
TEST(FolderLock, WaitsThenSaysWhoIsInTheWay) {
    QTemporaryDir folder;
    const QString lockFile = folder.filePath("lock");
    using lumpkg::FolderLock;
    auto first = FolderLock::take(lockFile, "/opt/product", FolderLock::Mode::exclusive,
                                  std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<FolderLock>(first));
    QElapsedTimer waited;
    waited.start();
    auto second = FolderLock::take(lockFile, "/opt/product", FolderLock::Mode::shared,
                                   std::chrono::milliseconds(300));
    ASSERT_TRUE(std::holds_alternative<QString>(second));
    EXPECT_EQ(std::get<QString>(second), "another lumpkg is working on /opt/product");
    EXPECT_GE(waited.elapsed(), 300);

    // Readers share the folder; a writer waits for them.
    std::get<FolderLock>(first).change(FolderLock::Mode::shared, std::chrono::milliseconds(0));
    auto reader = FolderLock::take(lockFile, "/opt/product", FolderLock::Mode::shared,
                                   std::chrono::milliseconds(0));
    EXPECT_TRUE(std::holds_alternative<FolderLock>(reader));
    auto writer = FolderLock::take(lockFile, "/opt/product", FolderLock::Mode::exclusive,
                                   std::chrono::milliseconds(50));
    EXPECT_TRUE(std::holds_alternative<QString>(writer));

    // A process killed while it held the lock.
    QTemporaryDir other;
    QProcess holder;
    // The shell becomes the sleep that holds the lock, so the kill ends the holder itself.
    holder.start("sh",
                 {"-c", "exec 9>>\"$0\" && flock 9 && exec sleep 60", other.filePath("lock")});
    ASSERT_TRUE(holder.waitForStarted());
    QThread::msleep(200);
    holder.kill();
    holder.waitForFinished();
    auto after = FolderLock::take(other.filePath("lock"), "/opt/product",
                                  FolderLock::Mode::exclusive, std::chrono::milliseconds(0));
    EXPECT_TRUE(std::holds_alternative<FolderLock>(after));
}

// A tmpfs of `megabytes` mounted on `folder` for the test's life; needs root.
class Mounted {
public:
    Mounted(const QString& folder, int megabytes)
        : folder(folder) {
        QDir().mkpath(folder);
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                          QStringLiteral("size=%1m").arg(megabytes).toUtf8().constData()) == 0;
    }
    ~Mounted() {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    bool mounted = false;

private:
    QString folder;
};

// The temporary folder on another file system holds only the download; a disk too full for the
// new version leaves the old one as it was, with a message that says so.
TEST_F(LumpkgChanges, AnotherFileSystemForTemporaryFilesAndAFullDisk) {
    const Mounted temporary(work.filePath("other-fs"), 64);
    if (!temporary.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QString installDir = work.filePath("product");
    configure(installDir, first, work.filePath("other-fs"));
    expectRuns(installDir, {"install", packageName}, work.filePath("other-fs"));
    EXPECT_EQ(packageFilesIn(installDir), firstVersion());

    // The first version (1 MB) fits in the small disk; the second, with 4 MB more, does not.
    const QString small = work.filePath("small");
    const Mounted disk(small, 3);
    ASSERT_TRUE(disk.mounted);
    Files big = secondVersion();
    big["data/large"] = randomBytes(4 << 20, 3);
    const QString bigRepository = repositoryWith("3.0.0", big);
    configure(small, first, work.filePath("other-fs"));
    expectRuns(small, {"install", packageName}, work.filePath("other-fs"));
    writeFiles(small, ownFiles);
    expectRuns(small, {"set-config", "RepositoryUrl", bigRepository}, work.filePath("other-fs"));
    expectRuns(small, {"update"}, work.filePath("other-fs"));
    const LumpkgRun full = runLumpkg(small, {"install", packageName}, work.filePath("other-fs"));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.errors.endsWith("lumpkg: not enough space in " + small + " to install " +
                                     packageName + "\n"))
        << full.errors.toStdString();
    expectWhole(small, {{"1.0.0", firstVersion()}});

    // With the temporary folder on the full disk too, it says so before downloading.
    const LumpkgRun noRoom = runLumpkg(small, {"install", packageName}, small + "/tmp");
    EXPECT_EQ(noRoom.exitCode, 1);
    EXPECT_EQ(noRoom.errors,
              "lumpkg: not enough space in " + small + "/tmp to download " + packageName + "\n");
    expectWhole(small, {{"1.0.0", firstVersion()}});
}

} // namespace
} // namespace lumo
