/*
 * Tests the single-instance lock: where its lock file lives, how a missing lock folder is made,
 * and how tryLock, isLocked and release behave. This is checked within one process and against a
 * separate helper process that takes the same lock. LockHolder starts that helper with a lock path
 * and reads its first output line ("locked" or "busy"). It then ends the helper either with a
 * newline on stdin or by killing it. Each test uses a lock named after itself, and the fixture
 * raises logging to Debug so LogCapture sees the mutex's messages.
 */
#include "core/single_instance_mutex.h"

#include "core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

using lumo::test::utf8;

namespace {

// Another process holding (or trying to take) a lock file, driven through its stdin.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath) {
        // Starting does not wait; firstLine is what waits for the helper's answer.
        process.start(QStringLiteral(LUMO_BIN_DIR "/lock_holder"), {lockPath});
    }
    // A helper still running is killed, so a failed assertion cannot leave it holding a lock that
    // later tests would meet.
    ~LockHolder() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // "locked", "busy", or what went wrong with the helper.
    QString firstLine() {
        // Waits in steps of up to 10 s until a full line is there, and stops when a wait times out
        // or the helper ends.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        if (!process.canReadLine()) {
            // Error text, exit code and stderr go into the returned line, so a failing comparison
            // shows why the helper gave no answer.
            return u"no answer: %1, exit code %2, %3"_s.arg(process.errorString())
                .arg(process.exitCode())
                .arg(QString::fromUtf8(process.readAllStandardError()));
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    bool finishNormally() {
        // A newline on stdin tells the helper to release and exit; success needs exit code 0
        // within 10 s.
        process.write("\n");
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }
    bool die() {
        // Killing the helper gives it no chance to release, which tests that the lock still frees.
        process.kill();
        return process.waitForFinished(10000);
    }
    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
};

class SingleInstanceMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lumo::Logger::instance().isOpen());
        lumo::Logger::instance().setLevel(lumo::Debug);
        // The helper may be first to use the lock folder; it makes no folders.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lumo::instanceLockPath(testLockName())).path()));
    }
    // Puts the shared logger back to Info, so other tests do not inherit Debug.
    void TearDown() override { lumo::Logger::instance().setLevel(lumo::Info); }

    // A lock of its own per test, so no test sees another's.
    static QString testLockName() {
        return u"Lumo-Test-"_s +
               QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
};

TEST_F(SingleInstanceMutexTest, LockFileLivesInTheRootsLockFolder) {
    EXPECT_EQ(lumo::instanceLockPath(u"Lumo-Installer-Instance"_s),
              lumo::test::systemRootForTests() + u"/run/velmora/Lumo-Installer-Instance.lock"_s);
}

TEST_F(SingleInstanceMutexTest, MissingLockFolderIsMadeWritableByItsOwnerOnly) {
    // A folder others could write would let them plant the lock file and block every run.
    const QString folder = QFileInfo(lumo::instanceLockPath(testLockName())).path();
    // Both a permissive and a strict umask must end at 0755, so the folder's mode does not depend
    // on the umask.
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // Removed on each pass, so tryLock must create the folder every time.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        const mode_t previous = ::umask(mask);
        lumo::SingleInstanceMutex mutex(testLockName());
        const bool locked = mutex.tryLock();
        ::umask(previous);
        EXPECT_TRUE(locked);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u);
    }
}

TEST_F(SingleInstanceMutexTest, SecondTryLockOnTheSameObjectSucceeds) {
    lumo::SingleInstanceMutex mutex(testLockName());
    const lumo::test::LogCapture capture;
    EXPECT_TRUE(mutex.tryLock());
    // A second tryLock on the object that holds the lock succeeds, logging "already locked"
    // instead of "locked".
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_EQ(utf8(capture.lines()), utf8({u"Installer instance mutex locked."_s,
                                           u"Installer instance mutex already locked."_s}));

    // flock belongs to an open file, not to the process: a second object in the same process
    // is held off as another process would be.
    lumo::SingleInstanceMutex other(testLockName());
    EXPECT_FALSE(other.tryLock());
    EXPECT_FALSE(other.isLocked());
    // Releasing the first object is what lets the second take the lock.
    mutex.release();
    EXPECT_TRUE(other.tryLock());
}

TEST_F(SingleInstanceMutexTest, ReleaseWithoutLockIsHarmless) {
    lumo::SingleInstanceMutex mutex(testLockName());
    const lumo::test::LogCapture capture;
    // Releasing while unlocked logs nothing, and repeated releases after a real lock leave it
    // unlocked.
    mutex.release();
    mutex.release();
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_TRUE(mutex.tryLock());
    mutex.release();
    mutex.release();
    EXPECT_FALSE(mutex.isLocked());
}

TEST_F(SingleInstanceMutexTest, AnotherProcessHoldsTheLockUntilItEnds) {
    const struct {
        const char* how;
        // Pointer to the LockHolder member that ends the helper, so one loop covers a clean exit
        // and a kill.
        bool (LockHolder::*end)();
    } endings[] = {{"releases and exits", &LockHolder::finishNormally},
                   {"is killed", &LockHolder::die}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        lumo::SingleInstanceMutex mutex(testLockName());
        LockHolder holder(lumo::instanceLockPath(testLockName()));
        // The helper must report holding the lock before this process tries, or the refusal below
        // would race its start.
        ASSERT_EQ(holder.firstLine().toStdString(), "locked");

        const lumo::test::LogCapture capture;
        EXPECT_FALSE(mutex.tryLock());
        EXPECT_FALSE(mutex.isLocked());
        // Held by another process, tryLock logs "already exists" rather than a failure.
        EXPECT_EQ(utf8(capture.lines()), utf8({u"Installer instance mutex already exists."_s}));

        ASSERT_TRUE((holder.*ending.end)());
        // The kernel drops a flock when the last descriptor to the file closes, so even a killed
        // holder frees the lock.
        EXPECT_TRUE(mutex.tryLock());
        EXPECT_TRUE(mutex.isLocked());
    }
}

TEST_F(SingleInstanceMutexTest, OtherProcessesWaitUntilRelease) {
    lumo::SingleInstanceMutex mutex(testLockName());
    ASSERT_TRUE(mutex.tryLock());
    {
        LockHolder holder(lumo::instanceLockPath(testLockName()));
        // The helper's destructor ends it when this scope closes, before release is called.
        EXPECT_EQ(holder.firstLine().toStdString(), "busy");
    }
    mutex.release();
    LockHolder holder(lumo::instanceLockPath(testLockName()));
    EXPECT_EQ(holder.firstLine().toStdString(), "locked");
    EXPECT_TRUE(holder.finishNormally());
}

// The child starts after the lock is taken. None of its /proc descriptor links may name the lock
// file, which needs the lock descriptor to be closed on exec.
TEST_F(SingleInstanceMutexTest, ChildStartedWhileLockedDoesNotInheritIt) {
    lumo::SingleInstanceMutex mutex(testLockName());
    ASSERT_TRUE(mutex.tryLock());
    // Canonical path, so it compares equal to the resolved targets of the /proc descriptor links.
    const QString lockFile = QFileInfo(lumo::instanceLockPath(testLockName())).canonicalFilePath();
    ASSERT_FALSE(lockFile.isEmpty());

    // Any child will do; this one just sits on an unrelated file until told to go.
    LockHolder child(lumo::instanceLockPath(testLockName() + u"-child"_s));
    ASSERT_EQ(child.firstLine().toStdString(), "locked");
    const QDir descriptors(u"/proc/%1/fd"_s.arg(child.pid()));
    const QStringList entries =
        descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    ASSERT_FALSE(entries.isEmpty()) << "cannot read " << descriptors.path().toStdString();
    for (const QString& entry : entries) {
        EXPECT_NE(QFileInfo(descriptors.filePath(entry)).symLinkTarget(), lockFile)
            << "descriptor " << entry.toStdString() << " of the child holds the lock file";
    }
    EXPECT_TRUE(child.finishNormally());
}

TEST_F(SingleInstanceMutexTest, UnusableLockFileIsAFailureNotAnotherInstance) {
    // A folder where the lock file belongs cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(lumo::instanceLockPath(testLockName())));
    lumo::SingleInstanceMutex mutex(testLockName());
    const lumo::test::LogCapture capture;
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_EQ(utf8(capture.lines()),
              utf8({u"Creating instance mutex failed, error: %1"_s.arg(EISDIR)}));
}

TEST_F(SingleInstanceMutexTest, SymlinkInTheLockFolderIsNotFollowed) {
    // Whoever could write the lock folder must not make root create or open a file elsewhere.
    const QString lockPath = lumo::instanceLockPath(testLockName());
    const QString target = lumo::test::systemRootForTests() + u"/planted-target"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lockPath).absolutePath()));
    // Any lock file left from an earlier run is removed, so the link can be created.
    QFile::remove(lockPath);
    ASSERT_TRUE(QFile::link(target, lockPath));
    lumo::SingleInstanceMutex mutex(testLockName());
    const lumo::test::LogCapture capture;
    EXPECT_FALSE(mutex.tryLock());
    // The open must fail with ELOOP and without creating the link's target.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(utf8(capture.lines()),
              utf8({u"Creating instance mutex failed, error: %1"_s.arg(ELOOP)}));
}

} // namespace
