/*
 * Starts external programs without a shell, and ends running ones by executable name. A command
 * line goes through splitCommandLine and resolveProgram into an Invocation, whose argument bytes
 * and argv are all built before any process is created. runAndCapture spawns with posix_spawn and
 * drains one output pipe until the child is reaped. runProgram and runAsCurrentUser hand the
 * Invocation to startDetached, which double-forks and, under root, may first take on the invoking
 * user's identity. stopProcessesByImageName reads /proc into a parent table, stops matching
 * processes and their descendants over several scans, then kills them.
 */
#include "platform/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed to children unchanged unless a UserIdentity supplies its own.
extern char** environ;

namespace lumo::platform {

namespace {

// Only space and tab separate arguments; a newline stays part of an argument.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Owns one descriptor and closes it on reset or destruction; -1 means none, so resetting an empty
// holder closes nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Helper descriptors must not sit on 0-2: the child's dup2 onto those would clobber them, and a
// dup2 onto the same number would leave close-on-exec set.
int aboveStandardStreams(int fd) {
    // Only 0, 1 and 2 are moved, and a failed open (-1) passes through unchanged so the caller
    // sees the failure. Example: fd 1 becomes the lowest free number from 3 upward, and 1 itself
    // is closed.
    if (fd < 0 || fd > 2)
        return fd;
    // F_DUPFD_CLOEXEC keeps the close-on-exec flag that pipe2 or open asked for; if it fails,
    // moved is -1 and the caller treats the descriptor as missing.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Both ends are close-on-exec, so a child keeps only what it dup2s onto its standard streams. If
// either move fails, that holder keeps -1, false is returned, and each end that was opened is
// closed by its holder.
bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(aboveStandardStreams(fds[0]));
    writeEnd.reset(aboveStandardStreams(fds[1]));
    return readEnd.get() >= 0 && writeEnd.get() >= 0;
}

// A bare name is looked up in PATH; a path with a slash is taken relative to our own current
// folder, not the child's working folder, so the same command line always means one program.
// Everything exec needs, prepared before any fork: between fork and exec only
// async-signal-safe calls are allowed.
struct Invocation {
    // Absolute path, or one prefixed with our current folder, as returned by resolveProgram.
    QByteArray path;
    // UTF-8 arguments; argv points into their data.
    std::vector<QByteArray> arguments;
    // Null-terminated pointer array for exec, filled last in prepareInvocation.
    std::vector<char*> argv;
    // Empty keeps the current folder.
    QByteArray workingFolder;

    char* const* argumentVector() { return argv.data(); }
};

// Returns nothing for an empty command line, for an argument or folder holding a NUL byte (which
// exec cannot pass), or when the program is not found. Only the exec path is resolved; argv[0]
// stays as written.
std::optional<Invocation> prepareInvocation(const QString& commandLine,
                                            const QString& workingFolder) {
    const QStringList parts = splitCommandLine(commandLine);
    if (parts.isEmpty())
        return std::nullopt;
    Invocation invocation;
    for (const QString& part : parts) {
        QByteArray encoded = part.toUtf8();
        if (encoded.contains('\0'))
            return std::nullopt;
        invocation.arguments.push_back(std::move(encoded));
    }
    const std::optional<QByteArray> path = resolveProgram(invocation.arguments.front());
    if (!path)
        return std::nullopt;
    invocation.path = *path;
    invocation.workingFolder = workingFolder.toUtf8();
    if (invocation.workingFolder.contains('\0'))
        return std::nullopt;
    // Built last, once the argument strings no longer change, and ended with the null pointer exec
    // requires.
    for (QByteArray& argument : invocation.arguments)
        invocation.argv.push_back(argument.data());
    invocation.argv.push_back(nullptr);
    return invocation;
}

// Maps a wait status to a shell-style code: the exit code, 128 plus the signal number (SIGKILL, 9,
// gives 137), or -1 for any other state.
int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Identity a detached child takes on before exec.
struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    // Supplementary groups from getgrouplist, installed with setgroups.
    std::vector<gid_t> groups;
    // Our environment, with HOME, USER and LOGNAME replaced by the user's values.
    std::vector<std::string> environment;
    // Pointers into environment, null-terminated, for execve.
    std::vector<char*> envp;
};

// Accepts only 1 to 10 decimal digits, so the unsigned long long cannot overflow, and rejects 0
// (root) and (uid_t)-1. Example: "1000" gives 1000, while "+1000" and "" give nothing.
std::optional<uid_t> parseUid(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 10)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(*c - '0');
    }
    if (value == 0 || value >= static_cast<unsigned long long>(static_cast<uid_t>(-1)))
        return std::nullopt;
    return static_cast<uid_t>(value);
}

// The user on whose behalf we run as root, if any. An invalid variable counts as not set.
std::optional<uid_t> invokingUser() {
    // Only a root process acts for another user; otherwise children inherit our own identity.
    if (::geteuid() != 0)
        return std::nullopt;
    // PKEXEC_UID is preferred over SUDO_UID when both parse.
    if (const std::optional<uid_t> uid = parseUid(std::getenv("PKEXEC_UID")))
        return uid;
    return parseUid(std::getenv("SUDO_UID"));
}

std::optional<UserIdentity> identityOf(uid_t uid) {
    // getpwuid_r reports ERANGE when the buffer is too small; the buffer doubles from 16 KiB up to
    // 1 MiB before the lookup gives up.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr)
        return std::nullopt;

    UserIdentity identity;
    identity.uid = entry.pw_uid;
    identity.gid = entry.pw_gid;
    // When the array is too short, getgrouplist returns -1 and writes the needed count into
    // wanted. The next try grows to at least that count (32 and wanted 40 give max(40, 64) = 64).
    // After eight failed tries the user is refused rather than started with fewer groups.
    int count = 32;
    for (int attempt = 0; attempt < 8; ++attempt) {
        identity.groups.resize(static_cast<size_t>(count));
        int wanted = count;
        if (::getgrouplist(entry.pw_name, entry.pw_gid, identity.groups.data(), &wanted) >= 0) {
            identity.groups.resize(static_cast<size_t>(wanted));
            break;
        }
        count = std::max(wanted, count * 2);
        if (attempt == 7)
            return std::nullopt;
    }

    // Copies our environment without the three identity variables, which are then appended with
    // the user's values, so each appears once.
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view text(*variable);
        if (text.starts_with("HOME=") || text.starts_with("USER=") || text.starts_with("LOGNAME="))
            continue;
        identity.environment.emplace_back(text);
    }
    identity.environment.push_back(std::string("HOME=") + entry.pw_dir);
    identity.environment.push_back(std::string("USER=") + entry.pw_name);
    identity.environment.push_back(std::string("LOGNAME=") + entry.pw_name);
    // Filled only after environment is complete, because adding strings later could move the short
    // ones these pointers refer to.
    for (std::string& variable : identity.environment)
        identity.envp.push_back(variable.data());
    identity.envp.push_back(nullptr);
    return identity;
}

// Called only in forked children. Sends errno through the status pipe, retrying on EINTR, then
// leaves with 127 through _exit, so none of the parent's atexit handlers run and its stdio buffers
// are not flushed.
[[noreturn]] void reportAndExit(int statusFd, int error) {
    while (::write(statusFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// close_range with CLOSE_RANGE_CLOEXEC marks every descriptor from 3 upward in one call; if that
// call fails, each number below maxFd is marked one at a time. The descriptors are marked rather
// than closed, so the status pipe stays open until exec succeeds.
void markDescriptorsCloseOnExec(int maxFd) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = 3; fd < maxFd; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Double fork: the middle process exits at once and is reaped here, so the program is adopted
// by init (or a subreaper) and never becomes our zombie. setsid keeps it out of our terminal's
// signals. Exec failures come back through a close-on-exec pipe.
bool startDetached(Invocation& invocation, UserIdentity* identity) {
    // /dev/null becomes the program's standard input, output and error. It is lifted above 0-2 so
    // the dup2 loop cannot overwrite it before using it.
    FileDescriptor devNull(aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    FileDescriptor statusRead;
    FileDescriptor statusWrite;
    if (devNull.get() < 0 || !makePipe(statusRead, statusWrite))
        return false;
    // Upper bound for the fallback marking loop, capped at 65536 so an unlimited or very large
    // limit cannot make that loop long.
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
    // Chosen before fork, since the child should only use values already prepared.
    char* const* envp = identity ? identity->envp.data() : environ;

    sigset_t all;
    sigset_t previous;
    // Every signal is blocked across fork, so none of our handlers runs in the child before its
    // dispositions are reset. The parent restores its own mask right after fork.
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t middle = ::fork();
    if (middle == 0) {
        // Our handlers must never run in the child; reset them while everything is blocked.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &defaultAction, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);

        ::setsid();
        // The middle process exits at once, and the grandchild runs the program. A failed second
        // fork is reported through the pipe in the same way as a failed exec.
        const pid_t program = ::fork();
        if (program < 0)
            reportAndExit(statusWrite.get(), errno);
        if (program > 0)
            ::_exit(0);

        // The status pipe's write end is above 2, so these dup2 calls leave it open.
        for (int target = 0; target <= 2; ++target)
            if (::dup2(devNull.get(), target) < 0)
                reportAndExit(statusWrite.get(), errno);
        if (identity) {
            // Groups first, then the gid, then the uid: after the uid is dropped, the process may
            // no longer change its groups or gid. The check that follows makes sure the effective
            // ids really changed.
            if (::setgroups(identity->groups.size(), identity->groups.data()) != 0 ||
                ::setgid(identity->gid) != 0 || ::setuid(identity->uid) != 0)
                reportAndExit(statusWrite.get(), errno);
            if (::geteuid() != identity->uid || ::getegid() != identity->gid)
                reportAndExit(statusWrite.get(), EPERM);
        }
        // After dropping rights, so the user must be allowed into the folder.
        if (!invocation.workingFolder.isEmpty() && ::chdir(invocation.workingFolder.constData()))
            reportAndExit(statusWrite.get(), errno);
        // After chdir and just before exec, so descriptors opened elsewhere in this process do not
        // reach the program.
        markDescriptorsCloseOnExec(maxFd);
        ::execve(invocation.path.constData(), invocation.argumentVector(), envp);
        // Reached only when execve failed.
        reportAndExit(statusWrite.get(), errno);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The mask is restored before this check, so a failed fork also leaves the caller's mask as it
    // was.
    if (middle < 0)
        return false;

    // Our copy of the write end must be closed, or the read below would never see end-of-file. The
    // read then returns 0 once exec has closed the last copy, or it receives the errno the child
    // reported.
    statusWrite.reset();
    int childError = 0;
    ssize_t received = 0;
    do {
        received = ::read(statusRead.get(), &childError, sizeof childError);
    } while (received < 0 && errno == EINTR);
    int status = 0;
    // Reaps the middle process, which exits right after its fork, so this wait is short.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // True only on end-of-file with no error bytes; a read error also counts as a failed start.
    return received == 0;
}

// Parent pid and the one-letter state from /proc/<pid>/stat, where 'Z' marks a zombie.
struct ProcessEntry {
    pid_t parent = 0;
    char state = '?';
};

// Snapshot of all processes, keyed by pid. An unreadable /proc gives an empty table, and a process
// that vanishes while being read is left out.
std::map<pid_t, ProcessEntry> processTable() {
    std::map<pid_t, ProcessEntry> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return table;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        // Only names made entirely of digits are process folders; other entries in /proc give 0 or
        // leave characters after the number.
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string statPath = std::string("/proc/") + entry->d_name + "/stat";
        FileDescriptor fd(::open(statPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        char buffer[1024];
        const ssize_t size = ::read(fd.get(), buffer, sizeof buffer - 1);
        if (size <= 0)
            continue;
        buffer[size] = '\0';
        // The name in parentheses may itself contain ") ", so the fields start after the last ')'.
        const char* afterName = std::strrchr(buffer, ')');
        ProcessEntry process;
        int parent = 0;
        // Example: for "123 (a) b) S 1 ...", the last ')' comes before " S 1", which gives state
        // 'S' and parent 1.
        if (afterName == nullptr || std::sscanf(afterName, ") %c %d", &process.state, &parent) != 2)
            continue;
        process.parent = parent;
        table.emplace(static_cast<pid_t>(pid), process);
    }
    ::closedir(proc);
    return table;
}

// Compares only the last component of the exe link, so the name matches a program in any folder.
bool hasImageName(pid_t pid, const QByteArray& imageName) {
    const std::string base = "/proc/" + std::to_string(pid);
    char target[PATH_MAX];
    const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target);
    if (length > 0 && static_cast<size_t>(length) < sizeof target) {
        QByteArray path(target, length);
        // The kernel appends " (deleted)" (10 characters) to the link of a program whose file was
        // removed or replaced.
        if (path.endsWith(" (deleted)"))
            path.chop(10);
        return path.mid(path.lastIndexOf('/') + 1) == imageName;
    }
    // Without access to the executable link (another user's process) only the kernel's name is
    // left; it is cut to 15 bytes, so a longer name cannot be matched safely that way. No link
    // at all means a kernel thread or a zombie: nothing to end.
    if (length >= 0 || errno == ENOENT || imageName.size() > 15)
        return false;
    // Reached only when the link exists but could not be read, and only for names of at most 15
    // bytes.
    FileDescriptor fd(::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char comm[64];
    const ssize_t size = ::read(fd.get(), comm, sizeof comm);
    if (size <= 0)
        return false;
    QByteArray name(comm, size);
    // comm ends with a newline, which is dropped before comparing.
    if (name.endsWith('\n'))
        name.chop(1);
    return name == imageName;
}

} // namespace

// Example: "bin/tool", run from /home/u, gives /home/u/bin/tool without any check that it exists;
// only PATH lookups test whether the file can be executed. An unset PATH falls back to
// /bin:/usr/bin.
std::optional<QByteArray> resolveProgram(const QByteArray& program) {
    if (program.isEmpty())
        return std::nullopt;
    if (program.contains('/')) {
        if (program.startsWith('/'))
            return program;
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return std::nullopt;
        return QByteArray(cwd) + '/' + program;
    }
    const char* pathVariable = std::getenv("PATH");
    const QByteArray searchPath = pathVariable ? QByteArray(pathVariable) : "/bin:/usr/bin";
    // Empty entries (the current folder) are skipped on purpose.
    for (const QByteArray& folder : searchPath.split(':')) {
        if (folder.isEmpty())
            continue;
        QByteArray candidate = folder + '/' + program;
        // The first match in PATH order wins.
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// stat follows links, so a link to a regular file counts. access checks against the real uid, not
// the effective one.
bool isExecutableFile(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.constData(), X_OK) == 0;
}

// Example: a "b c" d\"e gives the three arguments a, b c and d"e. A lone "" gives one empty
// argument, because a quote marks an argument as present. An unclosed quote runs to the end of the
// line.
QStringList splitCommandLine(const QString& commandLine) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        // Checked before the quote case, so a backslash-quote never toggles quoting, inside quotes
        // or outside them.
        if (c == u'\\' && i + 1 < commandLine.size() && commandLine.at(i + 1) == u'"') {
            current += u'"';
            inArgument = true;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && isBlank(c)) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// The loop alternates a non-blocking waitpid with 10 ms polls until the child is reaped. After
// that it keeps reading only while output arrives within 100 ms of the last read, and for at most
// 2 seconds after exit.
std::optional<CapturedRun> runAndCapture(const QString& commandLine, const QString& workingFolder,
                                         const std::function<void(const QByteArray&)>& onOutput) {
    std::optional<Invocation> invocation = prepareInvocation(commandLine, workingFolder);
    if (!invocation)
        return std::nullopt;
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    if (!makePipe(readEnd, writeEnd))
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Both streams go to the same write end, which keeps their arrival order. The original
    // write-end descriptor, above 2, is then closed in the child by closefrom.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Keeps descriptors other code forgot to mark close-on-exec out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!invocation->workingFolder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, invocation->workingFolder.constData());
    sigset_t signals;
    sigemptyset(&signals);
    // An empty mask and default actions for every signal, so the child does not inherit the
    // caller's blocked or ignored signals.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // glibc reports a failed chdir or exec in the child as the return value.
    const int spawnError = ::posix_spawn(&pid, invocation->path.constData(), &actions, &attributes,
                                         invocation->argumentVector(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closed right after spawning, so end-of-file arrives once the child and any descendants have
    // closed their copies.
    writeEnd.reset();
    if (spawnError != 0)
        return std::nullopt;

    using Clock = std::chrono::steady_clock;
    // A grandchild may hold the pipe open after the child ended: keep reading only while it
    // still writes, for a bounded time.
    constexpr int quietAfterExitMs = 100;
    constexpr auto longestReadAfterExit = std::chrono::seconds(2);
    constexpr int exitCheckIntervalMs = 10;

    QByteArray received;
    int status = 0;
    bool exited = false;
    bool statusKnown = false;
    Clock::time_point exitTime;
    bool pipeOpen = true;
    char buffer[65536];
    for (;;) {
        if (!exited) {
            // While the pipe is open the wait does not block. Once the pipe is closed no more
            // output can come, and blocking until exit is all that is left.
            const pid_t reaped = ::waitpid(pid, &status, pipeOpen ? WNOHANG : 0);
            // A waitpid error other than EINTR (ECHILD when the child was reaped elsewhere) ends
            // the wait with the status unknown.
            if (reaped == pid || (reaped < 0 && errno != EINTR)) {
                exited = true;
                statusKnown = reaped == pid;
                exitTime = Clock::now();
            }
        }
        // With the pipe closed the loop only waits, and the blocking waitpid above keeps it from
        // spinning.
        if (!pipeOpen) {
            if (exited)
                break;
            continue;
        }
        // Stops reading when a descendant keeps writing steadily after the child's exit.
        if (exited && Clock::now() - exitTime > longestReadAfterExit)
            break;
        pollfd watched{readEnd.get(), POLLIN, 0};
        // After exit, 100 ms of silence ends the capture; before exit, the 10 ms timeout only
        // returns the loop to the waitpid check.
        const int ready = ::poll(&watched, 1, exited ? quietAfterExitMs : exitCheckIntervalMs);
        if (ready < 0 && errno != EINTR)
            pipeOpen = false;
        if (ready == 0 && exited)
            break;
        if (ready <= 0)
            continue;
        const ssize_t size = ::read(readEnd.get(), buffer, sizeof buffer);
        if (size > 0) {
            received.append(buffer, size);
            // Called once per successful read, so output that arrives in several reads triggers
            // several calls.
            if (onOutput)
                onOutput(received);
        } else if (size == 0 || (errno != EINTR && errno != EAGAIN)) {
            pipeOpen = false;
        }
    }

    CapturedRun run;
    // Decoded once at the end, so a multi-byte UTF-8 character split across two reads stays whole.
    run.output = QString::fromUtf8(received);
    // Only when something else reaped the child (SIGCHLD ignored) is its code lost.
    run.exitCode = statusKnown ? exitCodeOf(status) : -1;
    return run;
}

// The child inherits our identity and environment, even when we run as root.
bool runProgram(const QString& commandLine, const QString& workingFolder) {
    std::optional<Invocation> invocation = prepareInvocation(commandLine, workingFolder);
    return invocation && startDetached(*invocation, nullptr);
}

bool runAsCurrentUser(const QString& commandLine, const QString& workingFolder) {
    std::optional<Invocation> invocation = prepareInvocation(commandLine, workingFolder);
    if (!invocation)
        return false;
    // No invoking user (not root, or neither variable usable): the program starts with our own
    // identity.
    const std::optional<uid_t> uid = invokingUser();
    if (!uid)
        return startDetached(*invocation, nullptr);
    // An unknown user must not silently get root's rights instead.
    std::optional<UserIdentity> identity = identityOf(*uid);
    // A user without a password entry or group list makes this false instead of starting the
    // program as root.
    return identity && startDetached(*invocation, &*identity);
}

// Rejects names that cannot be a file name: empty, holding a slash or NUL, "." or "..". This
// process, pid 1 and zombies are spared. Each of up to ten rounds rereads /proc, adds new matches
// plus every descendant of a match or of a stopped process, and sends them SIGSTOP. A round that
// finds nothing new ends the scan, and every stopped process then gets SIGKILL.
bool stopProcessesByImageName(const QString& imageName) {
    const QByteArray name = imageName.toUtf8();
    if (name.isEmpty() || name.contains('/') || name.contains('\0') || name == "." || name == "..")
        return false;
    const pid_t self = ::getpid();
    const auto spared = [self](pid_t pid, const ProcessEntry& process) {
        return pid == self || pid == 1 || process.state == 'Z';
    };

    // Stop first, kill later: a stopped process cannot fork, so repeated scans catch children
    // started meanwhile, and none is reparented before its parent's tree is known.
    std::set<pid_t> stopped;
    for (int round = 0; round < 10; ++round) {
        const std::map<pid_t, ProcessEntry> table = processTable();
        std::set<pid_t> found;
        for (const auto& [pid, process] : table)
            if (!spared(pid, process) && !stopped.contains(pid) && hasImageName(pid, name))
                found.insert(pid);
        std::vector<pid_t> pending(found.begin(), found.end());
        // Processes already stopped are walked again, so children forked before they were stopped
        // are found too.
        pending.insert(pending.end(), stopped.begin(), stopped.end());
        // visited keeps each pid from being expanded twice.
        std::set<pid_t> visited(pending.begin(), pending.end());
        while (!pending.empty()) {
            const pid_t parent = pending.back();
            pending.pop_back();
            for (const auto& [pid, process] : table) {
                if (process.parent != parent || spared(pid, process) || visited.contains(pid))
                    continue;
                visited.insert(pid);
                pending.push_back(pid);
                // Descendants that are already stopped are walked but not signalled again.
                if (!stopped.contains(pid))
                    found.insert(pid);
            }
        }
        if (found.empty())
            break;
        for (const pid_t pid : found) {
            ::kill(pid, SIGSTOP);
            stopped.insert(pid);
        }
    }

    bool ended = false;
    // ended becomes true once any SIGKILL is delivered, including one sent to a descendant whose
    // name did not match.
    for (const pid_t pid : stopped)
        if (::kill(pid, SIGKILL) == 0)
            ended = true;
    return ended;
}

} // namespace lumo::platform
