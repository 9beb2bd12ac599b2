/*
 * Tests where the program's folders live and how they are created, reset and deleted. The folder
 * getters are all derived from platform::systemRoot, which follows LUMO_SYSTEM_ROOT and normalises
 * it into an absolute path with a trailing slash. The FolderOperations fixture wipes the working
 * folder before and after each case and captures the logger's lines, so every case can check both
 * the files left behind and the exact messages. Failure cases make one file undeletable, either
 * with the immutable attribute or with a read-only parent folder. Both are undone before anything
 * is wiped, because otherwise the wipe itself would fail.
 */
#include "core/folders.h"

#include "core/logger.h"
#include "platform/system_root.h"
#include "tests/support/immutable_attribute.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

using lumo::test::utf8;

namespace {

// Creates the parent folders (everything before the last slash) and then a one-byte file; true
// only when both the open and the single-byte write succeed. A failed mkpath shows up as a failed
// open.
bool makeFile(const QString& path) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// Checks that a failure line carries a real code and the system's text for that very code.
void expectSystemFailure(const QString& line, const QString& prefix) {
    // The whole line must be the prefix, then a quoted non-empty message, then a code of at least
    // two lowercase hex digits ending the line.
    const QRegularExpression shape(QRegularExpression::escape(prefix) +
                                   u": message='(.+)', code=0x([0-9a-f]{2,})$"_s);
    const QRegularExpressionMatch match = shape.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // The code is read as base 16, so "0x11" gives 17, and the quoted text must equal the generic
    // category's message for exactly that number.
    const int code = match.captured(2).toInt(nullptr, 16);
    EXPECT_NE(code, 0);
    EXPECT_EQ(match.captured(1).toStdString(), std::generic_category().message(code));
}

TEST(Folders, GettersLiveBelowTheSystemRoot) {
    const QString root = lumo::test::systemRootForTests();
    ASSERT_FALSE(root.isEmpty());
    // Every folder below hangs off this data folder: the logs and working folders directly, and
    // the manager, packages and policy folders under the working folder.
    const QString data = root + u"/var/opt"_s;
    EXPECT_EQ(lumo::platform::programDataDir().toStdString(), (data).toStdString());
    EXPECT_EQ(lumo::logsDir().toStdString(),
              (data + u"/Velmora/Logs/Lumo5 Initial Installer"_s).toStdString());
    EXPECT_EQ(lumo::workDir().toStdString(),
              (data + u"/Velmora/Lumo5 Initial Installer"_s).toStdString());
    EXPECT_EQ(lumo::managerDir().toStdString(), (lumo::workDir() + u"/manager"_s).toStdString());
    EXPECT_EQ(lumo::packagesDir().toStdString(), (lumo::workDir() + u"/packages"_s).toStdString());
    EXPECT_EQ(lumo::mainInstallerPath().toStdString(),
              (lumo::packagesDir() + u"/lumo-installer"_s).toStdString());
    EXPECT_EQ(lumo::privacyPolicyDir().toStdString(),
              (lumo::workDir() + u"/Privacy Policy"_s).toStdString());
}

TEST(SystemRoot, FromTheEnvironment) {
    // The variable is changed for each case and put back at the end, because the other tests rely
    // on the root it held.
    const QByteArray saved = qgetenv("LUMO_SYSTEM_ROOT");
    const QString current = QDir::currentPath();
    // Absent and empty both give "/". Double slashes, "." and ".." are collapsed, a relative value
    // is resolved against the current folder, and every result ends with one slash.
    const struct {
        const char* value; // nullptr: variable absent
        QString root;
    } cases[] = {
        {nullptr, u"/"_s},
        {"", u"/"_s},
        {"/", u"/"_s},
        {"/srv/root", u"/srv/root/"_s},
        {"/srv//root/./x/../", u"/srv/root/"_s},
        {"relative/root", current + u"/relative/root/"_s},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("LUMO_SYSTEM_ROOT", c.value, 1);
        else
            unsetenv("LUMO_SYSTEM_ROOT");
        EXPECT_EQ(lumo::platform::systemRoot().toStdString(), (c.root).toStdString())
            << (c.value ? c.value : "(absent)");
    }
    // After the variable is restored, systemRoot must again agree with the test root, which shows
    // that it reads the environment on each call.
    qputenv("LUMO_SYSTEM_ROOT", saved);
    EXPECT_EQ(lumo::platform::systemRoot().toStdString(),
              (lumo::test::systemRootForTests() + u'/').toStdString());
}

// Each case starts without a working folder and leaves none behind.
class FolderOperations : public ::testing::Test {
protected:
    void SetUp() override {
        // Level Info keeps the expected warnings and failures in the capture. The wipe asserts
        // that no earlier case left a working folder behind.
        ASSERT_TRUE(lumo::Logger::instance().isOpen());
        lumo::Logger::instance().setLevel(lumo::Info);
        ASSERT_TRUE(wipe(lumo::workDir()));
    }
    void TearDown() override {
        // Immutable flags and read-only parents must be undone first; otherwise the removals below
        // would fail on the stuck file.
        for (const QString& path : immutablePaths)
            setImmutable(path, false);
        restorePermissions();
        // Removes a regular file planted where the working folder belongs, which a recursive
        // folder removal would not handle.
        QFile::remove(lumo::workDir());
        wipe(lumo::workDir());
    }

    static bool wipe(const QString& folder) {
        // True when nothing exists at the path; otherwise it is the result of the recursive
        // removal.
        return !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
    }

    // Makes one file impossible to delete, even for root: the immutable attribute when the
    // file system and our privileges allow it, else a read-only parent (enough for non-root).
    // Empty text on success, else why it cannot be done here.
    std::string makeUndeletable(const QString& file) {
        // The immutable path is recorded so that TearDown, or the loop in the undeletable test,
        // can clear the flag again.
        if (setImmutable(file, true)) {
            immutablePaths.append(file);
            return {};
        }
        // A read-only parent only stops deletion for non-root users, so this fallback is skipped
        // under root.
        if (::geteuid() != 0) {
            const QString parent = QFileInfo(file).absolutePath();
            if (QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner)) {
                permissionRestores.append(parent);
                return {};
            }
        }
        return "cannot make a file undeletable here: the immutable attribute is unsupported "
               "or not permitted, and root ignores folder permissions";
    }

    static bool setImmutable(const QString& path, bool on) {
        return lumo::test::setImmutable(path, on);
    }

    void restorePermissions() {
        // Gives each recorded folder back owner read, write and execute, and clears the list so
        // that a second call does nothing.
        for (const QString& folder : permissionRestores)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        permissionRestores.clear();
    }

    // Files marked immutable by makeUndeletable, still to be released.
    QStringList immutablePaths;
    // Parent folders made read-only by makeUndeletable, still to be restored.
    QStringList permissionRestores;
};

TEST_F(FolderOperations, InitTempDirectoriesCreatesAndIsSilentWhenPresent) {
    // The second run finds both folders already present; it must still succeed and log nothing.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "fresh" : "already present");
        const lumo::test::LogCapture capture;
        EXPECT_TRUE(lumo::initTempDirectories());
        EXPECT_TRUE(QFileInfo(lumo::workDir()).isDir());
        EXPECT_TRUE(QFileInfo(lumo::privacyPolicyDir()).isDir());
        EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(u'\n').toStdString();
    }
}

TEST_F(FolderOperations, InitTempDirectoriesReportsBothFailures) {
    // A regular file where the working folder belongs blocks it and its policy subfolder.
    ASSERT_TRUE(makeFile(lumo::workDir()));
    const lumo::test::LogCapture capture;
    // Both creations are attempted even though the first fails, so there are exactly two lines,
    // the working folder's first.
    EXPECT_FALSE(lumo::initTempDirectories());
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    expectSystemFailure(lines[0], u"Failed to create temp dir"_s);
    expectSystemFailure(lines[1], u"Failed to create privacy policy dir"_s);
}

TEST_F(FolderOperations, ResetWipesBothAndRecreatesManager) {
    // Both folders hold content, including a nested subfolder under packages, so that their
    // removal has real work to do.
    ASSERT_TRUE(makeFile(lumo::managerDir() + u"/lumpkg"_s));
    ASSERT_TRUE(makeFile(lumo::packagesDir() + u"/sub/lumo-installer"_s));
    struct Seen {
        bool manager;
        bool packages;
    };
    std::vector<Seen> calls;
    const lumo::test::LogCapture capture;
    // Reports a stopped process each time: the reset must still go on.
    const bool ok = lumo::resetPackageManagerFolders([&calls] {
        // Each call records what still exists. Two calls, with both folders present and then only
        // packages present, show that the process is stopped before each removal, manager first
        // and packages second.
        calls.push_back(
            {QFileInfo::exists(lumo::managerDir()), QFileInfo::exists(lumo::packagesDir())});
        return true;
    });
    EXPECT_TRUE(ok);
    // Stopped before each folder is removed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].manager && calls[0].packages);
    EXPECT_TRUE(!calls[1].manager && calls[1].packages);
    // Only the manager folder is recreated, and it is empty; packages stays removed.
    EXPECT_TRUE(QFileInfo(lumo::managerDir()).isDir());
    EXPECT_TRUE(
        QDir(lumo::managerDir())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFileInfo::exists(lumo::packagesDir()));
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(u'\n').toStdString();

    // Nothing to remove and nothing running.
    EXPECT_TRUE(lumo::resetPackageManagerFolders([] { return false; }));
    EXPECT_TRUE(QFileInfo(lumo::managerDir()).isDir());
}

TEST_F(FolderOperations, DeleteOfMissingFoldersOnlyWarns) {
    const lumo::test::LogCapture capture;
    EXPECT_TRUE(lumo::deletePackageManagerFolders());
    // Missing folders count as success but each gives one warning, manager first and packages
    // second.
    EXPECT_EQ(utf8(capture.lines()), utf8({u"Directory does not exist: "_s + lumo::managerDir(),
                                           u"Directory does not exist: "_s + lumo::packagesDir()}));
}

TEST_F(FolderOperations, CancelCleanUpLeavesNeitherFolder) {
    ASSERT_TRUE(makeFile(lumo::managerDir() + u"/lumpkg"_s));
    ASSERT_TRUE(makeFile(lumo::packagesDir() + u"/lumo-installer"_s));
    const lumo::test::LogCapture capture;
    // The reset leaves an empty manager folder and no packages folder, so the delete removes
    // manager silently and warns only about packages.
    lumo::resetPackageManagerFolders([] { return false; });
    EXPECT_TRUE(lumo::deletePackageManagerFolders());
    EXPECT_FALSE(QFileInfo::exists(lumo::managerDir()));
    EXPECT_FALSE(QFileInfo::exists(lumo::packagesDir()));
    EXPECT_EQ(utf8(capture.lines()), utf8({u"Directory does not exist: "_s + lumo::packagesDir()}));
}

TEST_F(FolderOperations, UndeletableManagerFailsButPackagesAreStillHandled) {
    const struct {
        // The same undeletable setup is run through both operations; the captureless lambdas
        // convert to plain function pointers.
        const char* name;
        bool (*operation)();
    } cases[] = {
        {"reset", [] { return lumo::resetPackageManagerFolders([] { return false; }); }},
        {"delete", [] { return lumo::deletePackageManagerFolders(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stuck = lumo::managerDir() + u"/lumpkg"_s;
        ASSERT_TRUE(makeFile(stuck));
        ASSERT_TRUE(makeFile(lumo::packagesDir() + u"/lumo-installer"_s));
        if (const std::string why = makeUndeletable(stuck); !why.empty())
            GTEST_SKIP() << why;

        const lumo::test::LogCapture capture;
        // The operation reports failure with a single line, yet the packages folder is still
        // removed despite the stuck manager file.
        EXPECT_FALSE(c.operation());
        const QStringList lines = capture.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        expectSystemFailure(lines[0], u"Failed to delete dirs"_s);
        EXPECT_TRUE(QFileInfo::exists(stuck));
        EXPECT_FALSE(QFileInfo::exists(lumo::packagesDir()));

        // This per-case cleanup mirrors TearDown, so that the second operation starts from an
        // empty working folder.
        for (const QString& path : immutablePaths)
            setImmutable(path, false);
        immutablePaths.clear();
        restorePermissions();
        ASSERT_TRUE(wipe(lumo::workDir()));
    }
}

} // namespace
