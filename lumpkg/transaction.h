#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace lumo::lumpkg {

// One change to an install folder (a package installed or removed) that a crash or a power loss
// leaves either not made at all or made whole. The new files are staged on the folder's own
// file system; a journal in ".lumpkg" says what is about to change before anything does; the
// files the change replaces are moved aside rather than overwritten, so that the change can be
// undone until the new record is written and the journal says done. The next command that finds
// a journal finishes or undoes that change first (`recover`).
class Transaction {
public:
    // A change of `installDir`, with a folder of its own in "<installDir>/.lumpkg".
    static std::variant<Transaction, QString> begin(const QString& installDir);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    // A change never committed leaves nothing behind.
    ~Transaction();

    // Where the new files go first, laid out as they will lie below the install folder.
    QString stagingFolder() const;

    // Moves the files at `replaced` (relative paths; those missing or not the folder's own are
    // left out) aside, every staged file into place, and writes `record` as the folder's
    // installed-files record. On failure the folder is as it was, and the reason is returned.
    std::optional<QString> commit(const QStringList& replaced, const QByteArray& record);

    // Whether a change was cut short in `installDir`.
    static bool isPending(const QString& installDir);
    // Undoes a change cut short before it was done, finishes one cut short after, and removes
    // what runs killed before their journal was written left behind. Needs the folder's lock for
    // itself alone. Nothing on success.
    static std::optional<QString> recover(const QString& installDir);

private:
    Transaction(QString installDir, QString folder)
        : installDir(std::move(installDir))
        , folder(std::move(folder)) {}

    QString installDir;
    QString folder; // "<installDir>/.lumpkg/change-…", empty once committed or moved from
};

// Whether `path` is a plain relative path below a folder: no empty, "." or ".." part, not the
// package manager's own state, and no part on disk below `installDir` a symbolic link.
bool isOwnRelativePath(const QString& installDir, const QString& path);

} // namespace lumo::lumpkg
