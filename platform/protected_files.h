#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumo::platform {

// Files that decide what the installer trusts, such as the operator's public keys, count only
// when nobody with fewer rights than this program could have written them: owned by root (or
// by the user this program runs as) and writable by nobody else.

// Nothing when the folder is fine; otherwise why it is not, in a few words.
std::optional<QString> protectedFolderProblem(const QString& folder);

// The content of a regular file (a link is not followed) of at most `maxBytes` that passes the
// same checks, or why it does not.
struct ProtectedFile {
    std::optional<QByteArray> content;
    QString problem;
};
ProtectedFile readProtectedFile(const QString& path, qint64 maxBytes);

} // namespace lumo::platform
