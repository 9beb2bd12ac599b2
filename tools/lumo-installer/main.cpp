// Stands in for the main installer: records how it was started, one JSON line per launch, in
// "launches.jsonl" beside its own executable, so tests and the demo can see what they caused.

#include "platform/executable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& message) {
    const QByteArray line = "lumo-installer: " + message.toUtf8().replace('\n', ' ') + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The raw argv, not QCoreApplication::arguments(), which swallows some options of Qt's own.
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QJsonObject launch{{u"argv"_s, arguments},
                             {u"cwd"_s, QDir::currentPath()},
                             {u"path"_s, QString::fromLocal8Bit(qgetenv("PATH"))}};

    // Packaged, the file that was started, not the unpacked copy the launcher runs.
    const QString executable = lumo::platform::startedFilePath();
    if (executable.isEmpty())
        return fail(u"cannot find its own executable through /proc/self/exe"_s);
    const QString logPath = QFileInfo(executable).absolutePath() + u"/launches.jsonl"_s;
    // Unbuffered, so the whole line goes out in one append and parallel launches never mix.
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(u"cannot open %1: %2"_s.arg(logPath, log.errorString()));
    const QByteArray line = QJsonDocument(launch).toJson(QJsonDocument::Compact) + '\n';
    if (log.write(line) != line.size())
        return fail(u"cannot write %1: %2"_s.arg(logPath, log.errorString()));
    log.close();
    return 0;
}
