#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace lumo::lumpkg {

struct Invocation {
    QString installDir; // empty: the folder above the one the program lies in
    QString tempDir;    // empty: installDir + "/tmp"
    bool json = false;  // --format=json
    QString
        command; // init, set-config, get-config, update, install, check, list, remove, --version
    QStringList arguments;
    QString valuesFile; // set-config --values-file=: more values, one per line
    // update --index-sha256=: the index must have one of these SHA-256 digests, this run only
    QStringList indexDigests;
};

// The arguments after the program path; an error message for anything not understood.
std::variant<Invocation, QString> parseInvocation(const QStringList& arguments);

} // namespace lumo::lumpkg
