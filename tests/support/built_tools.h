#pragma once

#include <QString>
#include <QStringList>

namespace lumo::test {

struct ToolRun {
    int exitCode = -1; // -1 when it did not start or end in time
    QString output;    // standard output and error
};

// Runs one of this build's programs (lumpkg, lumo-repo, lumo-reg, ...) to its end, with this
// process's environment and the "NAME=value" changes.
ToolRun runBuiltTool(const QString& name, const QStringList& arguments,
                     const QStringList& environmentChanges = {});

} // namespace lumo::test
