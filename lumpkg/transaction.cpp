/*
 * Carries out one change of an install folder so that a crash leaves it undoable or finishable:
 * new files wait in a change folder under the state folder, and a journal lists every move before
 * the first one happens. commit builds that journal, saves the old installed-files record, syncs,
 * writes the journal as prepared, moves replaced files aside and staged ones in, writes the new
 * record and marks the journal committed. A failure after the first journal write runs undo.
 * recover does the same for a journal a killed run left, or calls finish for a committed one.
 */
#include "lumpkg/transaction.h"

#include "core/json.h"
#include "lumpkg/fault_points.h"
#include "lumpkg/installed_record.h"
#include "lumpkg/small_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::lumpkg {

namespace {

// 64 MiB, the largest journal or installed-files record read back; a bigger file counts as
// unreadable.
constexpr qint64 journalSizeLimit = 64 << 20;

// Reserved below every install folder: isOwnRelativePath refuses any path whose first part is this
// name.
const QString stateFolderName = QStringLiteral(".lumpkg");
// The journal's two states: prepared makes recover undo the change, committed makes it finish it.
const QString prepared = QStringLiteral("prepared");
const QString committed = QStringLiteral("committed");

QString stateFolder(const QString& installDir) {
    return installDir + u'/' + stateFolderName;
}

QString journalPath(const QString& installDir) {
    return stateFolder(installDir) + QStringLiteral("/journal.json");
}

// What the journal says: enough to finish or undo the change without anything else.
struct Journal {
    QString state;
    QString folder;             // the change's own folder, by name, in the state folder
    bool hadRecord = false;     // the old record is kept in the change's folder as "old-record"
    QStringList movedAside;     // moved to "<folder>/aside/" before the new files come
    QStringList installed;      // moved from "<folder>/staging/" into place
    QStringList createdFolders; // made for the new files, shallowest first
};

QJsonArray arrayOf(const QStringList& values) {
    return QJsonArray::fromStringList(values);
}

QByteArray journalText(const Journal& journal) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("state"), journal.state},
                           {QStringLiteral("folder"), journal.folder},
                           {QStringLiteral("had-record"), journal.hadRecord},
                           {QStringLiteral("moved-aside"), arrayOf(journal.movedAside)},
                           {QStringLiteral("installed"), arrayOf(journal.installed)},
                           {QStringLiteral("created-folders"), arrayOf(journal.createdFolders)}})
        .toJson();
}

// lstat, not stat: a symbolic link counts as present even when its target is missing, and is never
// followed.
bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A symbolic link to a folder is not a folder here, so commit moves it aside like a file.
bool isFolder(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "a/b/c" gives "a/b", and "c" gives an empty string, which ends every walk up the tree.
QString parentOf(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

// rename replaces an existing target file in one step but needs both ends on one file system, as
// the staging and aside folders below the install folder are.
std::optional<QString> moveFile(const QString& from, const QString& to) {
    const QString parent = QFileInfo(to).path();
    if (!QDir().mkpath(parent))
        return QStringLiteral("cannot create folder ") + parent;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return to + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// Removes the folders of `relative` from the deepest up to the install folder, as long as they
// are empty.
void removeEmptyParents(const QString& installDir, const QString& relative) {
    // rmdir fails on a folder that still holds anything, and that stops the walk: for "a/b/c.txt"
    // it tries "a/b", then "a" only if "a/b" went.
    for (QString folder = parentOf(relative); !folder.isEmpty(); folder = parentOf(folder))
        if (::rmdir(QFile::encodeName(installDir + u'/' + folder).constData()) != 0)
            return;
}

// Besides parsing, checks the state, that the folder name has the form begin creates, so removing
// it stays inside the state folder, and that every listed path passes isOwnRelativePath; nothing
// is touched on failure.
std::variant<Journal, QString> readJournal(const QString& installDir) {
    const QString path = journalPath(installDir);
    const auto damaged = [&](const QString& why) {
        return QStringLiteral("the journal %1 is damaged (%2); nothing was changed").arg(path, why);
    };
    const std::optional<QByteArray> text = readSmallFile(path, journalSizeLimit);
    if (!text)
        return damaged(QStringLiteral("not a readable file"));
    Journal journal;
    try {
        const QJsonObject document = parseJsonObject(*text);
        journal.state = stringMember(document, QStringLiteral("state"));
        journal.folder = stringMember(document, QStringLiteral("folder"));
        journal.hadRecord = document.value(QStringLiteral("had-record")).toBool();
        journal.movedAside = stringArrayMember(document, QStringLiteral("moved-aside"));
        journal.installed = stringArrayMember(document, QStringLiteral("installed"));
        journal.createdFolders = stringArrayMember(document, QStringLiteral("created-folders"));
    } catch (const JsonError& error) {
        return damaged(QString::fromUtf8(error.what()));
    }
    // "change-" plus the 32 lowercase hex digits of QUuid::Id128, as begin names its folders.
    static const QRegularExpression folderName(QStringLiteral("^change-[0-9a-f]{32}$"));
    if (journal.state != prepared && journal.state != committed)
        return damaged(QStringLiteral("unknown state"));
    if (!folderName.match(journal.folder).hasMatch())
        return damaged(QStringLiteral("not a change folder"));
    for (const QStringList* paths :
         {&journal.movedAside, &journal.installed, &journal.createdFolders})
        for (const QString& relative : *paths)
            if (!isOwnRelativePath(installDir, relative))
                return damaged(QStringLiteral("a path outside the folder: ") + relative);
    return journal;
}

bool writeJournal(const QString& installDir, const Journal& journal, QString* error) {
    return writeAtomically(journalPath(installDir), journalText(journal), error);
}

// The end of a change that is done: what was moved aside and the staging folder go, then the
// journal.
std::optional<QString> finish(const QString& installDir, const Journal& journal) {
    // Every step here can run again, and the journal goes last, so a run killed anywhere in here
    // makes recover call finish once more.
    QDir(stateFolder(installDir) + u'/' + journal.folder).removeRecursively();
    faultPoint();
    // Folders that held only files the new version dropped.
    const QSet<QString> installed(journal.installed.begin(), journal.installed.end());
    for (const QString& relative : journal.movedAside)
        if (!installed.contains(relative))
            removeEmptyParents(installDir, relative);
    // A remove that fails because the journal is already gone counts as success.
    if (!QFile::remove(journalPath(installDir)) && exists(journalPath(installDir)))
        return QStringLiteral("cannot remove ") + journalPath(installDir);
    syncFolder(stateFolder(installDir));
    return std::nullopt;
}

// Puts back what a change that is not done moved. Every step can be repeated: a new file goes
// back to the staging folder rather than away, so that a second run still tells the new files
// from the old ones.
std::optional<QString> undo(const QString& installDir, const Journal& journal) {
    const QString folder = stateFolder(installDir) + u'/' + journal.folder;
    const QString staging = folder + QStringLiteral("/staging/");
    const QString aside = folder + QStringLiteral("/aside/");
    for (auto file = journal.installed.crbegin(); file != journal.installed.crend(); ++file) {
        // Only a file that sits in place and has no copy in staging goes back: a path never moved
        // in, or moved back by an earlier run, is skipped.
        if (!exists(staging + *file) && exists(installDir + u'/' + *file)) {
            if (const std::optional<QString> error =
                    moveFile(installDir + u'/' + *file, staging + *file))
                return QStringLiteral("cannot undo an interrupted change: ") + *error;
            faultPoint();
        }
    }
    for (const QString& file : journal.movedAside) {
        // A file is put back only while its aside copy exists, so one returned by an earlier run
        // is not moved twice.
        if (exists(aside + file)) {
            if (const std::optional<QString> error =
                    moveFile(aside + file, installDir + u'/' + file))
                return QStringLiteral("cannot undo an interrupted change: ") + *error;
            faultPoint();
        }
    }
    // createdFolders is shallowest first, so walking it backwards removes children before parents;
    // rmdir leaves any folder that is not empty.
    for (auto created = journal.createdFolders.crbegin(); created != journal.createdFolders.crend();
         ++created)
        ::rmdir(QFile::encodeName(installDir + u'/' + *created).constData());

    QString error;
    // With an old record its saved copy is written back; without one, a record the change may
    // already have written is removed.
    if (journal.hadRecord) {
        const std::optional<QByteArray> old =
            readSmallFile(folder + QStringLiteral("/old-record"), journalSizeLimit);
        if (!old || !writeAtomically(recordPath(installDir), *old, &error))
            return QStringLiteral("cannot put the old installed-files record back: ") +
                   (error.isEmpty() ? folder + QStringLiteral("/old-record") : error);
    } else if (!QFile::remove(recordPath(installDir)) && exists(recordPath(installDir))) {
        return QStringLiteral("cannot remove ") + recordPath(installDir);
    }
    faultPoint();
    if (!syncFileSystemOf(installDir))
        return QStringLiteral("cannot sync ") + installDir;
    faultPoint();
    // Said before the change's folder goes: a run killed after that must not undo again with
    // the old record gone.
    Journal undone = journal;
    // Committed with both move lists empty, a rerun goes to finish, which then has no moved-aside
    // paths whose folders to prune.
    undone.state = committed;
    undone.movedAside.clear();
    undone.installed.clear();
    QString journalError;
    if (!writeJournal(installDir, undone, &journalError))
        return QStringLiteral("cannot write the journal: ") + journalError;
    faultPoint();
    return finish(installDir, undone);
}

} // namespace

// split never yields an empty list, so first() is defined; an empty path or one with a leading,
// trailing or double slash has an empty part and is refused.
bool isOwnRelativePath(const QString& installDir, const QString& path) {
    const QStringList parts = path.split(u'/');
    if (parts.first() == stateFolderName)
        return false;
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    // A symbolic link on the way would lead the move somewhere else.
    QString below = installDir;
    // Every part but the last is checked; a part not yet on disk passes, as "new" does in "new/x"
    // when it does not exist.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        below += u'/' + parts[i];
        struct stat status {};
        if (::lstat(QFile::encodeName(below).constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return false;
    }
    return true;
}

std::variant<Transaction, QString> Transaction::begin(const QString& installDir) {
    // The random 32-digit name keeps changes apart and is the form readJournal accepts.
    const QString folder = stateFolder(installDir) + QStringLiteral("/change-") +
                           QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(folder + QStringLiteral("/staging")))
        return QStringLiteral("cannot create folder ") + folder;
    return Transaction(installDir, folder);
}

Transaction::Transaction(Transaction&& other) noexcept
    : installDir(std::move(other.installDir))
    , folder(std::exchange(other.folder, QString())) {}

// An empty folder means commit handed the change folder to finish or undo; otherwise nothing
// outside it was moved yet.
Transaction::~Transaction() {
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

QString Transaction::stagingFolder() const {
    return folder + QStringLiteral("/staging");
}

std::optional<QString> Transaction::commit(const QStringList& replaced, const QByteArray& record) {
    Journal journal;
    journal.state = prepared;
    journal.folder = QFileInfo(folder).fileName();
    const QString staging = stagingFolder();
    QDirIterator files(staging, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = QDir(staging).relativeFilePath(files.next());
        // Checked before anything moves: a path into the state folder, through a symbolic link, or
        // onto the record file fails the commit with nothing changed.
        if (!isOwnRelativePath(installDir, relative) ||
            relative == QString::fromUtf16(recordFileName))
            return QStringLiteral("the package holds a file the package manager keeps for "
                                  "itself or leads outside the folder: ") +
                   relative;
        journal.installed.append(relative);
    }
    std::sort(journal.installed.begin(), journal.installed.end());
    // Sets beside the lists: a package of many thousand files must not cost a quadratic search.
    QSet<QString> movedAside;
    // Each path present on disk and not a folder is moved aside once, whether named as replaced or
    // about to be overwritten by a staged file.
    for (const QString& relative : replaced + journal.installed)
        if (!movedAside.contains(relative) && isOwnRelativePath(installDir, relative) &&
            exists(installDir + u'/' + relative) && !isFolder(installDir + u'/' + relative)) {
            movedAside.insert(relative);
            journal.movedAside.append(relative);
        }
    QSet<QString> createdFolders;
    // Collects folders missing on disk, shallowest first: staged "a/b/c.txt" with only "a" present
    // adds "a/b"; with neither, "a" then "a/b". The set lists a shared folder once.
    for (const QString& relative : std::as_const(journal.installed)) {
        QStringList missing;
        for (QString parent = parentOf(relative);
             !parent.isEmpty() && !exists(installDir + u'/' + parent); parent = parentOf(parent))
            missing.prepend(parent);
        for (const QString& parent : missing)
            if (!createdFolders.contains(parent)) {
                createdFolders.insert(parent);
                journal.createdFolders.append(parent);
            }
    }

    QString error;
    // Copied before the journal exists, so undo finds it whenever had-record is set.
    if (exists(recordPath(installDir))) {
        const std::optional<QByteArray> old =
            readSmallFile(recordPath(installDir), journalSizeLimit);
        if (!old || !writeAtomically(folder + QStringLiteral("/old-record"), *old, &error))
            return QStringLiteral("cannot keep the installed-files record: ") +
                   (error.isEmpty() ? recordPath(installDir) : error);
        journal.hadRecord = true;
    }
    faultPoint();
    // The staged files on disk before the journal can send anyone to them.
    if (!syncFileSystemOf(installDir))
        return QStringLiteral("cannot sync ") + installDir;
    faultPoint();
    // From here on a crash is undone by recover, since the journal says prepared.
    if (!writeJournal(installDir, journal, &error))
        return QStringLiteral("cannot write the journal: ") + error;
    faultPoint();

    // undo ends in finish, which deletes the change folder; if undo fails, recover still needs the
    // aside files there, so the destructor must not delete it either way.
    const auto undoAfter = [&](const QString& reason) {
        const std::optional<QString> undoError = undo(installDir, journal);
        folder.clear();
        return undoError ? reason + QStringLiteral("; ") + *undoError : reason;
    };
    // Old files go aside before any new one moves in, so no rename overwrites a file undo would
    // need back.
    for (const QString& relative : std::as_const(journal.movedAside)) {
        if (const std::optional<QString> moveError = moveFile(
                installDir + u'/' + relative, folder + QStringLiteral("/aside/") + relative))
            return undoAfter(QStringLiteral("cannot move aside ") + *moveError);
        faultPoint();
    }
    for (const QString& created : std::as_const(journal.createdFolders))
        QDir().mkdir(installDir + u'/' + created);
    for (const QString& relative : std::as_const(journal.installed)) {
        if (const std::optional<QString> moveError =
                moveFile(staging + u'/' + relative, installDir + u'/' + relative))
            return undoAfter(QStringLiteral("cannot install ") + *moveError);
        faultPoint();
    }
    if (!syncFileSystemOf(installDir))
        return undoAfter(QStringLiteral("cannot sync ") + installDir);
    faultPoint();
    // Until the journal says committed, a crash still undoes the change and the saved old record
    // is written back.
    if (!writeAtomically(recordPath(installDir), record, &error))
        return undoAfter(QStringLiteral("cannot write the installed-files record: ") + error);
    faultPoint();
    journal.state = committed;
    // Once this write lasts, the change counts as done: a crash from here on makes recover finish
    // it.
    if (!writeJournal(installDir, journal, &error))
        return undoAfter(QStringLiteral("cannot write the journal: ") + error);
    faultPoint();
    folder.clear();
    return finish(installDir, journal);
}

bool Transaction::isPending(const QString& installDir) {
    return exists(journalPath(installDir));
}

std::optional<QString> Transaction::recover(const QString& installDir) {
    if (isPending(installDir)) {
        auto read = readJournal(installDir);
        // A damaged journal stops recovery before anything, stray folders included, is removed.
        if (const QString* error = std::get_if<QString>(&read))
            return *error;
        const Journal& journal = std::get<Journal>(read);
        const std::optional<QString> error =
            journal.state == committed ? finish(installDir, journal) : undo(installDir, journal);
        if (error)
            return error;
    }
    // Changes killed before their journal was written changed nothing but their own folder.
    const QDir state(stateFolder(installDir));
    // Runs only after the pending change is dealt with, because that change's own folder also
    // matches change-* and holds what undo needs.
    for (const QString& stray :
         state.entryList({QStringLiteral("change-*")}, QDir::Dirs | QDir::Hidden))
        QDir(state.filePath(stray)).removeRecursively();
    return std::nullopt;
}

} // namespace lumo::lumpkg
