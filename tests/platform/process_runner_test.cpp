/*
 * Checks the platform helpers that split command lines, run a program and capture its output and
 * exit code, start detached programs, start programs as the invoking user when running as root,
 * and kill processes by executable name. The helpers in the anonymous namespace read process
 * states from /proc, poll for a condition against a deadline, and spawn children with their
 * standard streams on /dev/null. withWatchdog wraps calls that could block, so a hang aborts the
 * test binary. ScopedEnvironment sets variables that child processes inherit and restores the
 * earlier values when it is destroyed, so no test leaks settings into the next.
 */
#include "platform/file_manager.h"
#include "platform/process_runner.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn is handed this environment, so children see the variables a test set through
// ScopedEnvironment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using lumo::platform::runAndCapture;
using lumo::platform::runAsCurrentUser;
using lumo::platform::runProgram;
using lumo::platform::splitCommandLine;
using lumo::platform::stopProcessesByImageName;

// Returns true as soon as the predicate holds, checking it at least once even with a zero limit.
// It polls every 10 ms, so the default 5000 ms allows about 500 checks before it gives up with
// false.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A hang must fail the run instead of blocking it forever; the stuck thread cannot be joined,
// so the only way out is to end the process.
template <typename Function> auto withWatchdog(std::chrono::seconds limit, Function function) {
    using Result = decltype(function());
    // The detached thread and this function share the task through the shared_ptr, so the task
    // lives as long as whichever of them finishes last.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(function));
    auto future = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (future.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: call still blocked after %llds\n",
                     static_cast<long long>(limit.count()));
        std::abort();
    }
    // get() rethrows any exception the function threw on the other thread.
    return future.get();
}

// Process state letter from /proc, or 0 when the process is gone.
char processState(pid_t pid) {
    // The name field in parentheses may itself hold spaces or ')', so the last ')' marks its end.
    // The state letter sits two characters later: in "123 (sh) S 1 …" close is 7 and the state is
    // at index 9.
    const QByteArray stat = lumo::test::contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    // Content without a ')', or too short to reach the state letter, yields 0.
    return close < 0 || close + 2 >= stat.size() ? 0 : stat.at(close + 2);
}

bool isGoneOrZombie(pid_t pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z';
}

// Collects the processes in state Z whose parent is this test process, that is, children it has
// not yet reaped.
std::set<pid_t> zombieChildren() {
    std::set<pid_t> zombies;
    DIR* proc = ::opendir("/proc");
    // If /proc cannot be opened, the loop never runs and the result is an empty set.
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        // Names that are not numbers, such as "self", give 0 from atoi and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const QByteArray stat = lumo::test::contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // After the name come the state (fields[0]) and the parent pid (fields[1]).
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toInt() == ::getpid())
            zombies.insert(pid);
    }
    if (proc)
        ::closedir(proc);
    return zombies;
}

// Starts the program at the exact path in arguments[0], with no PATH search, and returns its pid
// or -1 when posix_spawn reports an error. The argv pointers point into the caller's strings,
// which must stay alive until the call returns.
pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Not our standard streams: a survivor holding them would keep a reader of our output waiting.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each of descriptors 0, 1 and 2 is reopened on /dev/null in the child.
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Trimming removes the newline that echo adds, so file contents compare directly with bare values.
QString trimmedContent(const QString& path) {
    return QString::fromUtf8(lumo::test::contentOf(path).trimmed());
}

// Sets or clears environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Only the first call for a name records the old value, so setting a name twice still restores
    // the value from before the test. A null value unsets the variable.
    void set(const char* name, const char* value) {
        if (!saved_.contains(name))
            saved_.emplace(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                                   : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Every name that was touched is put back: set again when it had a value, unset when it had
    // none.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    // nullopt marks a variable that did not exist before and is removed again.
    std::map<std::string, std::optional<std::string>> saved_;
};

// The table pins down the rule. Blanks and tabs separate arguments. Double quotes group text and
// are dropped, also in the middle of a word. A backslash directly before a quote makes that quote
// literal. Empty quotes give an empty argument, and an unclosed quote runs to the end of the line.
// Traced: a\\"b c" gives a\"b, because the first backslash stays literal and the second escapes
// the quote; then c, where the final quote opens an empty group that adds nothing.
TEST(SplitCommandLine, FollowsTheQuotingRule) {
    const struct {
        QString line;
        QStringList expected;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\t\tb  ", {"prog", "a", "b"}},
        {R"("/opt/My App/x" --a)", {"/opt/My App/x", "--a"}},
        {R"(--installdir="/a b/c" next)", {"--installdir=/a b/c", "next"}},
        {R"(say \"hi\")", {"say", "\"hi\""}},
        {R"(x "in \"quotes\" here")", {"x", "in \"quotes\" here"}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"(x "")", {"x", ""}},
        {R"(x "rest  of   it)", {"x", "rest  of   it"}},
        // Backslashes are literal unless a quote follows.
        {R"(C:\dir\file a\\b)", {"C:\\dir\\file", "a\\\\b"}},
        {R"(a\\"b c")", {"a\\\"b", "c"}},
        {"", {}},
        {" \t  ", {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(splitCommandLine(testCase.line), testCase.expected)
            << testCase.line.toStdString();
}

TEST(RunAndCapture, ReportsOutputAndExitCode) {
    ScopedEnvironment environment;
    // Set before the runs, so the $LUMO_RUNNER_PROBE case shows that children inherit the current
    // environment.
    environment.set("LUMO_RUNNER_PROBE", "inherited value");
    const struct {
        QString command;
        QString output;
        int exitCode;
    } cases[] = {
        {R"(/bin/sh -c "printf a; printf b >&2; printf c")", "abc", 0},
        {R"(/bin/sh -c "exit 3")", "", 3},
        {R"(sh -c "exit 4")", "", 4}, // found through PATH
        {R"(/bin/sh -c "kill -9 $$")", "", 128 + SIGKILL},
        {R"(/bin/sh -c "printf 'x\377y\303'; exit 5")", QString::fromUtf8("x\uFFFDy\uFFFD"), 5},
        {QString::fromUtf8(R"(/bin/sh -c "printf 'é'")"), QString::fromUtf8("é"), 0},
        {R"(/bin/sh -c "printf %s \"$LUMO_RUNNER_PROBE\"")", "inherited value", 0},
        // Standard input is /dev/null, so cat ends at once instead of waiting.
        {R"(/bin/sh -c "cat; echo done")", "done\n", 0},
    };
    // Standard error is merged into the output ("abc" from three writes, one of them to stderr). A
    // death by signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137. Bytes
    // that are not valid UTF-8 become U+FFFD.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command.toStdString());
        // 30 s is far above any case's running time, so only a blocked read trips the watchdog.
        const auto run = withWatchdog(30s, [&] { return runAndCapture(testCase.command, {}, {}); });
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->output, testCase.output);
        EXPECT_EQ(run->exitCode, testCase.exitCode);
    }
}

TEST(RunAndCapture, ReportsGrowingOutputAfterEveryRead) {
    std::vector<QByteArray> seen;
    // The callback gets all output so far after each read, not just the new bytes. The sleeps make
    // "one" arrive alone, so the first call sees exactly that.
    const auto run =
        runAndCapture(R"(/bin/sh -c "printf one; sleep 0.2; printf two; sleep 0.2; printf three")",
                      {}, [&](const QByteArray& soFar) { seen.push_back(soFar); });
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->output, "onetwothree");
    ASSERT_GE(seen.size(), 3u);
    // Each call must see strictly more than the one before, and the earlier text must be its
    // prefix.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].size(), seen[i - 1].size());
        EXPECT_TRUE(seen[i].startsWith(seen[i - 1]));
    }
    EXPECT_EQ(seen.front(), "one");
    EXPECT_EQ(seen.back(), "onetwothree");
}

TEST(RunAndCapture, ReadsLargeOutputWhileTheChildRuns) {
    // Far more than a pipe holds: waiting for the end before reading would deadlock.
    const auto run = withWatchdog(
        30s, [] { return runAndCapture(R"(/bin/sh -c "yes | head -c 1000000")", {}, {}); });
    ASSERT_TRUE(run.has_value());
    // Exactly 1,000,000 bytes, as head -c cuts them, with nothing lost or doubled.
    EXPECT_EQ(run->output.size(), 1000000);
    EXPECT_EQ(run->exitCode, 0);
}

TEST(RunAndCapture, HonoursTheWorkingFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The blank in the folder name checks that the working folder is passed as a single path.
    const QString folder = root.filePath("with blank");
    ASSERT_TRUE(QDir().mkpath(folder));

    const auto inFolder = runAndCapture("/bin/pwd", folder, {});
    ASSERT_TRUE(inFolder.has_value());
    // Compared with the canonical path, because the temporary folder may lie behind a symbolic
    // link that pwd resolves.
    EXPECT_EQ(inFolder->output, QFileInfo(folder).canonicalFilePath() + "\n");

    // An empty folder argument keeps the test's own working folder.
    const auto inCurrent = runAndCapture("/bin/pwd", {}, {});
    ASSERT_TRUE(inCurrent.has_value());
    EXPECT_EQ(inCurrent->output, QDir::current().canonicalPath() + "\n");

    // A relative program path means the same program whatever the working folder.
    ASSERT_TRUE(lumo::test::writeFile(root.filePath("tool"), "#!/bin/sh\necho tool ran\n"));
    ASSERT_TRUE(QFile::setPermissions(root.filePath("tool"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The path is relative to the test's current folder, not to folder, so it only works if the
    // runner resolves it before it changes folder.
    const QString relative = QDir::current().relativeFilePath(root.filePath("tool"));
    const auto tool = runAndCapture(relative, folder, {});
    ASSERT_TRUE(tool.has_value()) << relative.toStdString();
    EXPECT_EQ(tool->output, "tool ran\n");
}

// Each case must give an empty result without calling the callback even once: a missing program,
// one not on PATH, a blank command, a file without execute permission, a folder, a missing working
// folder, and a command with an embedded NUL.
TEST(RunAndCapture, GivesNothingWhenTheProgramCannotStart) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(lumo::test::writeFile(root.filePath("not-executable"), "#!/bin/sh\n"));
    const struct {
        QString command;
        QString folder;
    } cases[] = {
        {"/nonexistent/program", {}},
        {"no-such-program-anywhere-in-path", {}},
        {"", {}},
        {"   ", {}},
        {root.filePath("not-executable"), {}},
        {root.path(), {}}, // a folder
        {"/bin/true", root.filePath("missing folder")},
        {QString("/bin/tr") + QChar(0) + "ue", {}},
    };
    for (const auto& testCase : cases) {
        bool called = false;
        EXPECT_FALSE(runAndCapture(testCase.command, testCase.folder, [&](const QByteArray&) {
            called = true;
        })) << testCase.command.toStdString();
        EXPECT_FALSE(called);
    }
}

// The background sleep inherits the output pipe and holds it open for 10 s. The 5 s bound requires
// the result once the shell itself ends, not once the pipe closes.
TEST(RunAndCapture, DoesNotWaitForAGrandchildHoldingThePipe) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = withWatchdog(
        60s, [] { return runAndCapture(R"(/bin/sh -c "sleep 10 & echo started")", {}, {}); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->output, "started\n");
    EXPECT_EQ(run->exitCode, 0);
}

// Four runs overlap for their 0.2 s sleeps, and each must get back only its own index, so output
// never crosses between concurrent calls.
TEST(RunAndCapture, WorksFromSeveralThreadsAtOnce) {
    std::vector<std::future<std::optional<lumo::platform::CapturedRun>>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(std::launch::async, [i] {
            return runAndCapture(QStringLiteral("/bin/sh -c \"sleep 0.2; echo %1\"").arg(i), {},
                                 {});
        }));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(runs[i].wait_for(30s), std::future_status::ready);
        const auto run = runs[i].get();
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->output, QStringLiteral("%1\n").arg(i));
    }
}

TEST(RunProgram, StartsADetachedProgramAndReturnsAtOnce) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("with blank");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScopedEnvironment environment;
    environment.set("LUMO_RUNNER_PROBE", "handed over");
    // Zombies present beforehand are the baseline, so that unrelated children of the test process
    // do not count.
    const std::set<pid_t> zombiesBefore = zombieChildren();

    const auto start = std::chrono::steady_clock::now();
    // The shell reads its own /proc stat line: pid, name, state, parent, group and session go into
    // p c s pp g sid, so $sid is the session id. After one second it writes that id and the
    // inherited variable into files in the working folder.
    ASSERT_TRUE(runProgram(R"(/bin/sh -c "sleep 1; read p c s pp g sid r < /proc/$$/stat; )"
                           R"(echo $sid > session; echo \"$LUMO_RUNNER_PROBE\" > marker")",
                           folder));
    // The program sleeps 1 s first, so returning within 800 ms shows runProgram does not wait for
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
    EXPECT_FALSE(QFile::exists(folder + "/marker"));
    // The helper process in between is already reaped: nothing is left for us to wait for.
    EXPECT_EQ(zombieChildren(), zombiesBefore);

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "/marker"); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return trimmedContent(folder + "/marker") == "handed over"; }));
    // Its own session: a terminal's Ctrl+C or hang-up aimed at us does not reach it.
    EXPECT_NE(trimmedContent(folder + "/session").toInt(), ::getsid(0));
    // Allows the finished program a moment to exit before checking that nothing it left is waiting
    // to be reaped by this process.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(zombieChildren(), zombiesBefore);
}

TEST(RunProgram, FailsWhenTheProgramCannotStart) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A missing program, an empty command, a missing working folder, and a file that fails when
    // executed must all give false.
    EXPECT_FALSE(runProgram("/nonexistent/program --flag", {}));
    EXPECT_FALSE(runProgram("", {}));
    EXPECT_FALSE(runProgram("/bin/true", root.filePath("missing")));
    ASSERT_TRUE(lumo::test::writeFile(root.filePath("broken"), "\x7f"
                                                               "ELF garbage"));
    ASSERT_TRUE(QFile::setPermissions(root.filePath("broken"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Passes the lookup, fails in exec: the failure must still come back.
    EXPECT_FALSE(runProgram(root.filePath("broken"), {}));
    EXPECT_FALSE(runAsCurrentUser(root.filePath("broken"), {}));
}

// Each test gets a fresh temporary folder and an environment that is restored when the test ends.
class RunAsCurrentUser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The started program may run as another user and must be able to write here.
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0777), 0);
        // Cleared so that a SUDO_UID or PKEXEC_UID from the shell running the tests cannot change
        // who the started program runs as.
        environment.set("PKEXEC_UID", nullptr);
        environment.set("SUDO_UID", nullptr);
    }

    // Starts a program that records who it runs as; empty when it did not start.
    QStringList identityOfStartedProgram() {
        const QString result = root.filePath("identity");
        // Removed first, so a file from an earlier call cannot pass for this one.
        QFile::remove(result);
        // Writes user id, group id, all group ids and $HOME on one line to a .tmp file, then
        // renames it, so the result file appears only once it is complete.
        const QString command =
            QStringLiteral(R"(/bin/sh -c "echo $(id -u) $(id -g) $(id -G) \"$HOME\" > %1.tmp; )"
                           R"(mv %1.tmp %1")")
                .arg(result);
        if (!runAsCurrentUser(command, root.path()))
            return {};
        if (!waitUntil([&] { return QFile::exists(result); }, 10s))
            return {QStringLiteral("<timed out>")};
        // The fields are the user id first, then the group id and groups, and the home folder
        // last.
        return trimmedContent(result).split(u' ');
    }

    QTemporaryDir root;
    ScopedEnvironment environment;
};

TEST_F(RunAsCurrentUser, StartsNormallyWithoutAnInvokingUser) {
    const QString ownUid = QString::number(::geteuid());
    EXPECT_EQ(identityOfStartedProgram().value(0), ownUid);

    // Not running as root, or the variable names root itself or nothing valid: no change.
    for (const char* value : {"0", "abc", "-5", "12x", ""}) {
        environment.set("SUDO_UID", value);
        EXPECT_EQ(identityOfStartedProgram().value(0), ownUid) << value;
    }
    // A process that is not root cannot switch users, so even a valid uid changes nothing.
    if (::geteuid() != 0) {
        environment.set("SUDO_UID", "65534");
        EXPECT_EQ(identityOfStartedProgram().value(0), ownUid);
    }
}

TEST_F(RunAsCurrentUser, DropsToTheInvokingUserWhenRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to change to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user named nobody on this system";
    const QString uid = QString::number(nobody->pw_uid);
    const QString gid = QString::number(nobody->pw_gid);
    const QString home = QString::fromLocal8Bit(nobody->pw_dir);

    // Each variable is tried alone, with the other cleared, so each is shown to work by itself.
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
        SCOPED_TRACE(variable);
        environment.set("SUDO_UID", nullptr);
        environment.set("PKEXEC_UID", nullptr);
        environment.set(variable, uid.toUtf8().constData());
        const QStringList identity = identityOfStartedProgram();
        ASSERT_GE(identity.size(), 4);
        EXPECT_EQ(identity.at(0), uid);
        EXPECT_EQ(identity.at(1), gid);
        // Root's supplementary groups are gone; the user's own are there.
        EXPECT_FALSE(identity.mid(2, identity.size() - 3).contains("0"));
        EXPECT_TRUE(identity.mid(2, identity.size() - 3).contains(gid));
        // $HOME must be the target user's home folder, not root's.
        EXPECT_EQ(identity.last(), home);
    }

    // A uid without an account is refused rather than run as root.
    environment.set("PKEXEC_UID", nullptr);
    environment.set("SUDO_UID", "3999999999");
    // An empty list means runAsCurrentUser returned false and started nothing.
    EXPECT_TRUE(identityOfStartedProgram().isEmpty());
}

TEST_F(RunAsCurrentUser, OpeningAFolderRunsTheUsersXdgOpenAsThatUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to change to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user named nobody on this system";
    // A stand-in xdg-open first on PATH records who runs it and for what.
    const QString tools = root.filePath("tools");
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString record = root.filePath("opened");
    ASSERT_TRUE(lumo::test::writeFile(
        tools + "/xdg-open", "#!/bin/sh\necho \"$(id -u) $1\" > " + record.toUtf8() + ".tmp; mv " +
                                 record.toUtf8() + ".tmp " + record.toUtf8() + "\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(tools + "/xdg-open").constData(), 0755), 0);
    // tools comes first on PATH, so the lookup of xdg-open finds the recording script.
    environment.set("PATH", (tools + ":/usr/bin:/bin").toUtf8().constData());
    environment.set("PKEXEC_UID", QByteArray::number(nobody->pw_uid).constData());
    // Blanks in the name check that the folder reaches xdg-open as a single $1.
    const QString folder = root.filePath("Logs With Blanks");
    ASSERT_TRUE(QDir().mkpath(folder));

    lumo::platform::openFolder(folder);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 10s));
    // The record must show the PKEXEC_UID user and the full folder path.
    EXPECT_EQ(trimmedContent(record), QString::number(nobody->pw_uid) + ' ' + folder);
}

TEST(StopProcessesByImageName, KillsMatchingProcessesAndTheirDescendants) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Longer than the kernel's 15-byte process name, so only the executable's name matches it.
    const QString name = QStringLiteral("lumo-runner-stop-%1").arg(::getpid());
    const QString program = root.filePath(name);
    const QString bystander = root.filePath(name + "x");
    // Copies of /bin/sh give processes whose executable carries the test's name.
    ASSERT_TRUE(QFile::copy("/bin/sh", program));
    ASSERT_TRUE(QFile::copy("/bin/sh", bystander));
    for (const QString& path : {program, bystander})
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    std::vector<pid_t> matching;
    for (const char* tag : {"a", "b"}) {
        const std::string script =
            "sleep 300 & echo $! > " + root.filePath(tag).toStdString() + "; wait";
        matching.push_back(spawn({program.toStdString(), "-c", script}));
        ASSERT_GT(matching.back(), 0);
    }
    // The trailing ':' keeps sleep from being the last command, so the shell stays running under
    // the bystander's name and does not replace itself with sleep.
    const pid_t other = spawn({bystander.toStdString(), "-c", "sleep 300; :"});
    ASSERT_GT(other, 0);
    std::vector<pid_t> descendants;
    for (const char* tag : {"a", "b"}) {
        ASSERT_TRUE(waitUntil([&] { return trimmedContent(root.filePath(tag)).toInt() > 0; }));
        descendants.push_back(trimmedContent(root.filePath(tag)).toInt());
    }

    // Settled into its wait, so that a state other than sleeping afterwards means it was touched.
    ASSERT_TRUE(waitUntil([&] { return processState(other) == 'S'; }));

    EXPECT_TRUE(stopProcessesByImageName(name));
    for (const pid_t pid : matching) {
        int status = 0;
        // The matching shells are this process's children, so waitpid reaps them and shows they
        // died from SIGKILL.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // The sleeps are not children of this process, so they can only be seen as gone or as zombies.
    for (const pid_t pid : descendants)
        EXPECT_TRUE(waitUntil([&] { return isGoneOrZombie(pid); })) << pid;
    EXPECT_EQ(processState(other), 'S');
    // Nothing with that name is left, so a second call reports false.
    EXPECT_FALSE(stopProcessesByImageName(name));

    // The bystander is stopped and reaped too, so no sleep 300 outlives the test.
    EXPECT_TRUE(stopProcessesByImageName(name + "x"));
    ::waitpid(other, nullptr, 0);
}

TEST(StopProcessesByImageName, RejectsNamesThatCannotBeImageNames) {
    // An empty name, a path with a slash, "." and ".." are refused outright, and a name no process
    // has also gives false.
    for (const QString& name : {QString(), QString("/bin/sh"), QString("."), QString("..")})
        EXPECT_FALSE(stopProcessesByImageName(name)) << name.toStdString();
    EXPECT_FALSE(stopProcessesByImageName("lumo-no-such-process-name"));
}

} // namespace
