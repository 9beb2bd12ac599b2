/*
 * Entry point of lumpkg: it parses the command line, works out the install folder and runs the
 * PackageManager until its task ends. Output lines go to stdout and error lines to stderr. It
 * exits with 2 when the command line is not understood, 1 when the command fails and 0 otherwise.
 */
#include "core/logger.h"
#include "lumpkg/package_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <variant>

namespace {

// Flushing each line keeps the two streams in order when both go to the same place.
void printLine(std::FILE* stream, const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // The shared code logs for the installer; this program reports on its own streams only.
    lumo::Logger::setInstanceFile(QString());
    // A level above Error silences every logged message.
    lumo::Logger::instance().setLevel(lumo::Error + 1);
    QCoreApplication application(argc, argv);

    const auto parsed = lumo::lumpkg::parseInvocation(QCoreApplication::arguments().mid(1));
    if (const QString* error = std::get_if<QString>(&parsed)) {
        printLine(stderr, "lumpkg: " + error->toUtf8());
        return 2;
    }
    // Example for the install folder below: a program in /opt/prod/lumpkg gives /opt/prod, and a
    // relative --installdir= is resolved against the current folder and cleaned.
    const lumo::lumpkg::Invocation& invocation = std::get<lumo::lumpkg::Invocation>(parsed);
    // Installed with a product, the program lies in "<product>/lumpkg/".
    const QString installDir =
        invocation.installDir.isEmpty()
            ? QFileInfo(QCoreApplication::applicationDirPath()).absolutePath()
            : QDir::cleanPath(QDir::current().absoluteFilePath(invocation.installDir));
    lumo::lumpkg::PackageManager manager(
        installDir, invocation.tempDir, [](const QByteArray& line) { printLine(stdout, line); },
        [](const QByteArray& line) { printLine(stderr, line); });
    // waitFor runs the event loop until run's task finishes and yields its result.
    const std::optional<QString> error = QCoro::waitFor(manager.run(invocation));
    if (error) {
        printLine(stderr, "lumpkg: " + error->toUtf8());
        return 1;
    }
    return 0;
}
