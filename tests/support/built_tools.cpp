/*
 * Starts a program from the build's LUMO_BIN_DIR with the system environment plus "NAME=value"
 * overrides, merges its standard output and error, and waits up to 60 seconds. On timeout it kills
 * the program and returns a default ToolRun (exit code -1, empty output); an abnormal exit also
 * gives -1.
 */
#include "tests/support/built_tools.h"

#include <QProcess>

namespace lumo::test {

ToolRun runBuiltTool(const QString& name, const QStringList& arguments,
                     const QStringList& environmentChanges) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& change : environmentChanges)
        environment.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(LUMO_BIN_DIR) + u'/' + name, arguments);
    ToolRun run;
    // This is also false when the program could not be started, which ends in the same default
    // result.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.output = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace lumo::test
