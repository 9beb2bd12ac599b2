/*
 * Turns the arguments after the program path into an Invocation, or into the one-line message for
 * the first thing not understood. Options that take a value are matched by prefix wherever they
 * appear. The first other word must be a known command. Any later word starting with "--" is
 * refused, and the remaining words become the command's arguments. Checks that need the whole
 * line, such as --index-sha256= going with update only, run after the loop.
 */
#include "lumpkg/command_line.h"

#include "lumpkg/index_trust.h"

namespace lumo::lumpkg {

namespace {

// A folder value may still carry the double quotes of a command line written by hand.
QString folderValue(QString value) {
    // Both quotes must be present, so a lone quote is kept as it stands; the value "" shrinks to
    // empty, which the caller then reports as a missing folder.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

// --version is a command here, not an option: it counts only as the first word that is not a
// prefixed option, and afterwards it is refused as unknown.
const QStringList commands = {
    QStringLiteral("init"),   QStringLiteral("set-config"), QStringLiteral("get-config"),
    QStringLiteral("update"), QStringLiteral("install"),    QStringLiteral("check"),
    QStringLiteral("list"),   QStringLiteral("remove"),     QStringLiteral("--version")};

} // namespace

std::variant<Invocation, QString> parseInvocation(const QStringList& arguments) {
    Invocation invocation;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("--installdir="))) {
            // mid(13) drops the 13 characters of "--installdir="; a repeated option overwrites the
            // earlier value.
            invocation.installDir = folderValue(argument.mid(13));
            if (invocation.installDir.isEmpty())
                return QStringLiteral("--installdir= needs a folder");
        } else if (argument.startsWith(QStringLiteral("--tempdir="))) {
            invocation.tempDir = folderValue(argument.mid(10));
            if (invocation.tempDir.isEmpty())
                return QStringLiteral("--tempdir= needs a folder");
        } else if (argument.startsWith(QStringLiteral("--values-file="))) {
            invocation.valuesFile = folderValue(argument.mid(14));
            if (invocation.valuesFile.isEmpty())
                return QStringLiteral("--values-file= needs a file");
        } else if (argument.startsWith(QStringLiteral("--index-sha256="))) {
            // Splitting keeps empty parts, so a bare "--index-sha256=" or a trailing comma gives
            // an empty digest that isSha256Digest refuses.
            invocation.indexDigests = argument.mid(15).split(u',');
            for (const QString& digest : std::as_const(invocation.indexDigests))
                if (!isSha256Digest(digest))
                    return QStringLiteral("--index-sha256= takes SHA-256 digests in lower-case "
                                          "hex, separated by commas");
        } else if (argument == u"--format=json") {
            invocation.json = true;
        } else if (invocation.command.isEmpty()) {
            // The value options are tested before this branch, so they may come before or after
            // the command word.
            if (!commands.contains(argument))
                return QStringLiteral("unknown command: ") + argument;
            invocation.command = argument;
        } else if (argument.startsWith(QStringLiteral("--"))) {
            return QStringLiteral("unknown option: ") + argument;
        } else {
            invocation.arguments.append(argument);
        }
    }
    // This check sits after the loop because the digests may come before the command word.
    if (!invocation.indexDigests.isEmpty() && invocation.command != u"update")
        return QStringLiteral("--index-sha256= goes with update only");
    if (invocation.command.isEmpty())
        return QStringLiteral("no command given (init, set-config, get-config, update, install, "
                              "check, list, remove, --version)");
    return invocation;
}

} // namespace lumo::lumpkg
