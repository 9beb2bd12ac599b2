#include "platform/elevation.h"

#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace lumo::platform {

namespace {

// pkexec's own exit codes: the authentication was dismissed or refused, or failed.
constexpr int pkexecNotAuthorised = 126;
constexpr int pkexecFailed = 127;

// The variables that carry a user's desktop session and language over to the elevated run, so
// that its window shows on their desktop in their language.
const QStringList& sessionVariables() {
    static const QStringList names = {
        QStringLiteral("DISPLAY"),
        QStringLiteral("XAUTHORITY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XDG_RUNTIME_DIR"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("LANG"),
        QStringLiteral("LANGUAGE"),
        QStringLiteral("LC_ALL"),
        QStringLiteral("LC_MESSAGES"),
    };
    return names;
}

} // namespace

ElevatedRun runElevated(const QString& program, const QStringList& arguments) {
    const std::optional<QByteArray> pkexec = resolveProgram("pkexec");
    if (!pkexec)
        return {ElevatedRun::Outcome::unavailable, -1};

    // pkexec hands the program a clean environment; env puts the session back.
    std::vector<QByteArray> words{*pkexec, "/usr/bin/env"};
    for (const QString& name : sessionVariables()) {
        QString value = qEnvironmentVariable(name.toUtf8().constData());
        if (value.isEmpty() && name == u"XAUTHORITY") {
            const QString fallback = QDir::homePath() + QStringLiteral("/.Xauthority");
            if (QFileInfo(fallback).isFile())
                value = fallback;
        }
        if (!value.isEmpty())
            words.push_back((name + u'=' + value).toUtf8());
    }
    words.push_back(QFile::encodeName(QFileInfo(program).absoluteFilePath()));
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        if (word.contains('\0'))
            return {ElevatedRun::Outcome::refused, -1};
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, words.front().constData(), nullptr, nullptr, argv.data(), environ) !=
        0)
        return {ElevatedRun::Outcome::unavailable, -1};
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return {ElevatedRun::Outcome::refused, -1};
    }
    if (!WIFEXITED(status))
        return {ElevatedRun::Outcome::refused, -1};
    const int code = WEXITSTATUS(status);
    if (code == pkexecNotAuthorised || code == pkexecFailed)
        return {ElevatedRun::Outcome::refused, code};
    return {ElevatedRun::Outcome::finished, code};
}

} // namespace lumo::platform
