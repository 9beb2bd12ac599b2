/*
 * Keeps a registry of keys and typed values in an SQLite database, by default a fixed file below
 * systemRoot(). Keys and value names match case-insensitively through case-folded columns, while
 * the spelling first written is kept; the 32-bit and 64-bit views are separate trees. Each public
 * method normalises the key path, then works through Private: reads open the file only if it
 * exists and treat a missing layout as empty, while writes create the folder, file and layout
 * inside one immediate transaction. writeTogether groups several writes into one transaction
 * through the inTransaction flag that write() checks.
 */
#include "platform/registry_store.h"

#include "platform/system_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QtGlobal>
#include <cerrno>
#include <sqlite3.h>

namespace lumo::platform {

namespace {

// Raised whenever the layout below changes; a database of another version is refused rather
// than misread.
constexpr int schemaVersion = 1;
// Other processes may hold the store for a moment; on a loaded machine a reader can wait
// several seconds behind a stream of writers.
constexpr int busyTimeoutMs = 30000;

// keys holds every prefix of a key as its own row, since createKey inserts each parent, so a
// subtree can be found by path prefix. key_values stores text for strings and number for DWORDs,
// with the other column NULL, and seq records insertion order per key. The user_version set here
// is what checkSchema reads back.
const char* const schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS keys (
    id INTEGER PRIMARY KEY,
    view INTEGER NOT NULL,
    path_folded TEXT NOT NULL,
    path TEXT NOT NULL,
    UNIQUE (view, path_folded)
);
CREATE TABLE IF NOT EXISTS key_values (
    id INTEGER PRIMARY KEY,
    key_id INTEGER NOT NULL REFERENCES keys(id),
    name_folded TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    text TEXT,
    number INTEGER,
    seq INTEGER NOT NULL,
    UNIQUE (key_id, name_folded)
);
CREATE INDEX IF NOT EXISTS key_values_by_seq ON key_values (key_id, seq);
PRAGMA user_version = 1;
)sql";

// Separators "\" and "/", empty segments dropped, so "\A//b\" and "a\B" name the same key.
QStringList keySegments(const QString& key) {
    // Example: "\" or "/" alone give no segments, which every caller rejects as an empty key path.
    QString path = key;
    path.replace(u'/', u'\\');
    return path.split(u'\\', Qt::SkipEmptyParts);
}

// Stored as 32 or 64 in the view column; any view other than Bit32 maps to 64.
int viewNumber(RegistryView view) {
    return view == RegistryView::Bit32 ? 32 : 64;
}

// 1, 2 and 4 are the codes stored in key_values.type. typeFromNumber is the inverse, and it
// rejects any other code read back.
int typeNumber(RegistryType type) {
    switch (type) {
    case RegistryType::String:
        return 1;
    case RegistryType::ExpandableString:
        return 2;
    case RegistryType::Dword:
        return 4;
    }
    return 0;
}

std::optional<RegistryType> typeFromNumber(qint64 number) {
    switch (number) {
    case 1:
        return RegistryType::String;
    case 2:
        return RegistryType::ExpandableString;
    case 4:
        return RegistryType::Dword;
    default:
        return std::nullopt;
    }
}

// A prepared statement finalized on every path out of a function.
class Statement {
public:
    // rc keeps the prepare result, and callers check ok() before binding or stepping. A failed
    // prepare leaves stmt null, which sqlite3_finalize accepts.
    Statement(sqlite3* db, const char* sql) {
        rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc == SQLITE_OK; }
    void bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is destroyed when bind returns.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 number) { sqlite3_bind_int64(stmt, index, number); }
    void bindNull(int index) { sqlite3_bind_null(stmt, index); }
    int step() { return sqlite3_step(stmt); }
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // A NULL column yields a null QString; the explicit byte count keeps any embedded NUL
        // characters.
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt, column)) : QString();
    }
    qint64 number(int column) const { return sqlite3_column_int64(stmt, column); }
    int columnType(int column) const { return sqlite3_column_type(stmt, column); }

private:
    sqlite3_stmt* stmt = nullptr;
    int rc = SQLITE_ERROR;
};

} // namespace

// Connection and last-error state shared by every RegistryStore call; the connection stays open
// between calls.
struct RegistryStore::Private {
    QString path;
    // Opened by the first call that needs it.
    sqlite3* db = nullptr;
    // False when the file could only be opened read-only.
    bool writable = false;
    // Whether the tables exist; a database that has none yet reads as empty.
    bool hasSchema = false;
    // Inside writeTogether: the writes join its transaction.
    bool inTransaction = false;
    // Message of the last failure. It stays empty when a read failed only because there was
    // nothing to read.
    QString error;
    // SQLite's extended result code behind `error`, and the system's errno behind that; each 0
    // when the failure did not come from there.
    int resultCode = 0;
    int systemError = 0;

    ~Private() { close(); }

    // Also resets writable and hasSchema, so the next open checks the layout again.
    void close() {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        writable = false;
        hasSchema = false;
    }

    void clearError() {
        error.clear();
        resultCode = 0;
        systemError = 0;
    }

    // Returns false, so callers can write return fail(...).
    bool fail(const QString& message, int result = 0, int system = 0) {
        error = message;
        resultCode = result;
        systemError = system;
        return false;
    }

    // SQLite keeps the system's errno only when opening or I/O failed; for other codes the one
    // it holds may be from an earlier failure.
    bool failSqlite(const QString& message, int extendedCode) {
        // The low byte of an extended code is its primary code: SQLITE_IOERR_READ (266) has
        // primary 10, SQLITE_IOERR.
        const int primary = extendedCode & 0xff;
        const bool fromSystem = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR;
        return fail(message, extendedCode, db && fromSystem ? sqlite3_system_errno(db) : 0);
    }

    bool failSql(const char* what) {
        return failSqlite(
            QStringLiteral("Registry %1 (%2): %3")
                .arg(QString::fromUtf8(what), path,
                     db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database")),
            db ? sqlite3_extended_errcode(db) : 0);
    }

    // Runs statements that return no rows. The message comes from SQLite's own text, or from the
    // result code when SQLite gave none.
    bool exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            failSqlite(QStringLiteral("Registry statement failed (%1): %2")
                           .arg(path, QString::fromUtf8(message ? message : sqlite3_errstr(rc))),
                       sqlite3_extended_errcode(db));
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // Undoes the open transaction; the failure reported stays the one that called for it.
    void rollbackKeepingError() {
        const QString message = error;
        const int result = resultCode;
        const int system = systemError;
        // A failing ROLLBACK would overwrite the error, so the saved values are put back
        // afterwards.
        exec("ROLLBACK");
        // A layout made in the transaction is gone with it; the next write looks again.
        hasSchema = false;
        fail(message, result, system);
    }

    // SQLITE_OPEN_FULLMUTEX serialises use of the connection across threads. A failed open may
    // still leave a handle; its message is used, and close releases it.
    bool openWith(int flags) {
        close();
        const QByteArray name = QFile::encodeName(path);
        const int rc =
            sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            failSqlite(
                QStringLiteral("Cannot open the registry %1: %2")
                    .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))),
                db ? sqlite3_extended_errcode(db) : rc);
            close();
            return false;
        }
        // Statements wait up to 30 seconds for another process's lock before failing with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db, busyTimeoutMs);
        writable = (flags & SQLITE_OPEN_READWRITE) != 0;
        return true;
    }

    // Reads the schema version; also the first real read, so a file that is not a database is
    // found here.
    bool checkSchema() {
        Statement version(db, "PRAGMA user_version");
        if (!version.ok() || version.step() != SQLITE_ROW)
            return failSql("cannot be read");
        const qint64 found = version.number(0);
        // 0 means a database with no layout yet, such as a new file; any other number than
        // schemaVersion is refused. Example: a store with version 2 fails here instead of being
        // read as version 1.
        if (found != 0 && found != schemaVersion)
            return fail(QStringLiteral("The registry %1 has an unknown layout version %2.")
                            .arg(path)
                            .arg(found));
        hasSchema = found == schemaVersion;
        return true;
    }

    // For reads: false with an empty error when there is nothing to read.
    bool openForReading() {
        // A connection whose layout was missing is checked again, since another process may have
        // created the layout since.
        if (db)
            return hasSchema || (checkSchema() && hasSchema);
        if (!QFileInfo::exists(path))
            return false;
        // Read-only when the file belongs to someone else (an unprivileged reader of root's
        // registry).
        if (!openWith(SQLITE_OPEN_READWRITE) && !openWith(SQLITE_OPEN_READONLY))
            return false;
        if (!checkSchema()) {
            close();
            return false;
        }
        // True only when the layout exists; a file without tables reads as empty, with no error.
        return hasSchema;
    }

    bool openForWriting() {
        // A read-only connection is reopened, since no write can go through it.
        if (db && !writable)
            close();
        if (!db) {
            const QString folder = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(folder)) {
                // errno is saved before the message is built, since building it could change
                // errno.
                const int system = errno;
                return fail(QStringLiteral("Cannot create the folder %1.").arg(folder), 0, system);
            }
            if (!openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
                return false;
        }
        // Checked on every write; an unknown layout version stops the write here, before any
        // transaction.
        if (!checkSchema()) {
            close();
            return false;
        }
        return true;
    }

    // Opens a write transaction, taken at once so two writers never deadlock upgrading their
    // locks. A new store gets its layout in the same transaction, after looking again under
    // the lock, since another writer may have made it meanwhile.
    bool beginWrite() {
        if (!openForWriting() || !exec("BEGIN IMMEDIATE"))
            return false;
        // Under the lock the layout is checked once more, and schemaSql runs only if it is still
        // missing, inside the same transaction as the write.
        if (!hasSchema && (!checkSchema() || (!hasSchema && !exec(schemaSql)))) {
            rollbackKeepingError();
            return false;
        }
        return true;
    }

    bool endWrite(bool succeeded) {
        // A failed COMMIT, for example on a full disk, is rolled back like a failed work step, and
        // the COMMIT's error is kept.
        if (!succeeded || !exec("COMMIT")) {
            rollbackKeepingError();
            return false;
        }
        return true;
    }

    // Runs `work` inside one write transaction: its own, or the one of writeTogether.
    template <typename Work> bool write(Work work) {
        clearError();
        // Inside writeTogether the outer call owns BEGIN and COMMIT. This result goes back to the
        // writeTogether callback, which decides the transaction's outcome.
        if (inTransaction)
            return work();
        if (!beginWrite())
            return false;
        bool succeeded = false;
        // An exception from work still rolls the transaction back before it propagates.
        try {
            succeeded = work();
        } catch (...) {
            endWrite(false);
            throw;
        }
        return endWrite(succeeded);
    }

    // The id of the key, 0 when it does not exist, -1 on failure.
    qint64 keyId(const QString& folded, RegistryView view) {
        Statement find(db, "SELECT id FROM keys WHERE view = ?1 AND path_folded = ?2");
        // The comma expression records the error and then yields -1.
        if (!find.ok())
            return failSql("lookup failed"), -1;
        find.bind(1, qint64(viewNumber(view)));
        find.bind(2, folded);
        const int rc = find.step();
        if (rc == SQLITE_ROW)
            return find.number(0);
        if (rc == SQLITE_DONE)
            return 0;
        failSql("lookup failed");
        return -1;
    }

    // The id of the key, created with its parents when missing; -1 on failure.
    qint64 createKey(const QStringList& segments, RegistryView view) {
        QString path;
        for (const QString& segment : segments) {
            path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + segment;
            Statement insert(db, "INSERT INTO keys (view, path_folded, path) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT (view, path_folded) DO NOTHING");
            if (!insert.ok())
                return failSql("write failed"), -1;
            insert.bind(1, qint64(viewNumber(view)));
            insert.bind(2, path.toCaseFolded());
            insert.bind(3, path);
            if (insert.step() != SQLITE_DONE)
                return failSql("write failed"), -1;
        }
        return keyId(path.toCaseFolded(), view);
    }

    // Returns nothing both for an absent value (error empty) and on failure (error set); callers
    // tell the two apart by lastError.
    std::optional<RegistryValue> readValue(const QString& key, const QString& name,
                                           RegistryView view) {
        clearError();
        const QStringList segments = keySegments(key);
        if (segments.isEmpty())
            return fail(QStringLiteral("The registry key path is empty.")), std::nullopt;
        if (!openForReading())
            return std::nullopt;
        Statement select(db, "SELECT v.type, v.text, v.number FROM key_values v "
                             "JOIN keys k ON k.id = v.key_id "
                             "WHERE k.view = ?1 AND k.path_folded = ?2 AND v.name_folded = ?3");
        if (!select.ok())
            return failSql("read failed"), std::nullopt;
        select.bind(1, qint64(viewNumber(view)));
        select.bind(2, segments.join(u'\\').toCaseFolded());
        select.bind(3, name.toCaseFolded());
        const int rc = select.step();
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            return failSql("read failed"), std::nullopt;
        const std::optional<RegistryType> type = typeFromNumber(select.number(0));
        if (!type)
            return fail(QStringLiteral("The registry value %1\\%2 has an unknown type %3.")
                            .arg(key, name)
                            .arg(select.number(0))),
                   std::nullopt;
        RegistryValue result;
        result.type = *type;
        if (*type == RegistryType::Dword) {
            const qint64 number = select.number(2);
            // A DWORD must be a stored integer from 0 to 4294967295 before it is narrowed to
            // quint32.
            if (select.columnType(2) != SQLITE_INTEGER || number < 0 || number > 0xFFFFFFFFLL)
                return fail(QStringLiteral("The registry value %1\\%2 holds no valid DWORD.")
                                .arg(key, name)),
                       std::nullopt;
            result.number = quint32(number);
        } else {
            result.text = select.text(1);
        }
        return result;
    }
};

RegistryStore::RegistryStore(QString databasePath)
    : d(new Private) {
    // An empty path selects the default database below systemRoot().
    d->path = databasePath.isEmpty()
                  ? systemRoot() + QStringLiteral("var/lib/velmora/registry.sqlite3")
                  : std::move(databasePath);
}

RegistryStore::~RegistryStore() {
    // d is owned here; Private's destructor closes the connection.
    delete d;
}

QString RegistryStore::lastError() const {
    return d->error;
}

int RegistryStore::lastResultCode() const {
    return d->resultCode;
}

int RegistryStore::lastSystemError() const {
    return d->systemError;
}

bool RegistryStore::createKey(const QString& key, RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty."));
    // An existing key is opened as it is, which takes no write.
    if (d->openForReading() && d->keyId(segments.join(u'\\').toCaseFolded(), view) > 0)
        return true;
    // Otherwise a write transaction creates the missing key and its parents; this also creates a
    // store that has no file yet.
    return d->write([&] {
        const qint64 id = d->createKey(segments, view);
        if (id <= 0)
            return id == 0 ? d->fail(QStringLiteral("The registry key was not created.")) : false;
        return true;
    });
}

bool RegistryStore::keyExists(const QString& key, RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty."));
    if (!d->openForReading())
        return false;
    // A missing database or layout gives false with an empty lastError, the same result as a
    // missing key.
    return d->keyId(segments.join(u'\\').toCaseFolded(), view) > 0;
}

bool RegistryStore::setValue(const QString& key, const QString& name, const RegistryValue& value,
                             RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty."));
    return d->write([&] {
        // Writing a value creates its key and the key's parents.
        const qint64 id = d->createKey(segments, view);
        if (id <= 0)
            return id == 0 ? d->fail(QStringLiteral("The registry key was not created.")) : false;
        // A rewritten value keeps its id and seq, and with them its place in the order.
        Statement upsert(
            d->db, "INSERT INTO key_values (key_id, name_folded, name, type, text, number, seq) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                   "  (SELECT COALESCE(MAX(seq), 0) + 1 FROM key_values WHERE key_id = ?1)) "
                   "ON CONFLICT (key_id, name_folded) DO UPDATE SET "
                   "  type = excluded.type, text = excluded.text, number = excluded.number");
        if (!upsert.ok())
            return d->failSql("write failed");
        // ?1 appears twice in the SQL, as key_id and inside the seq subquery, so this one bind
        // serves both. Example: if the key's values have seq 1 and 2, a new name gets seq 3.
        upsert.bind(1, id);
        upsert.bind(2, name.toCaseFolded());
        upsert.bind(3, name);
        upsert.bind(4, qint64(typeNumber(value.type)));
        // Only the column for the value's type is filled, which is the column readValue reads
        // back.
        if (value.type == RegistryType::Dword) {
            upsert.bindNull(5);
            upsert.bind(6, qint64(value.number));
        } else {
            upsert.bind(5, value.text);
            upsert.bindNull(6);
        }
        // failSql returns false, so a failed step gives false with the error recorded.
        return upsert.step() == SQLITE_DONE || d->failSql("write failed");
    });
}

std::optional<RegistryValue> RegistryStore::value(const QString& key, const QString& name,
                                                  RegistryView view) {
    return d->readValue(key, name, view);
}

// A DWORD is not turned into text and gives nothing, with no error set. An expandable string has
// its %NAME% references replaced from the environment.
std::optional<QString> RegistryStore::stringValue(const QString& key, const QString& name,
                                                  RegistryView view) {
    const std::optional<RegistryValue> found = d->readValue(key, name, view);
    if (!found)
        return std::nullopt;
    switch (found->type) {
    case RegistryType::String:
        return found->text;
    case RegistryType::ExpandableString:
        return expandEnvironmentStrings(found->text);
    case RegistryType::Dword:
        break;
    }
    return std::nullopt;
}

QStringList RegistryStore::valueNames(const QString& key, RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty.")), QStringList();
    if (!d->openForReading())
        return {};
    // Ordered by seq, the order in which values were first written, with id breaking ties.
    Statement select(d->db, "SELECT v.name FROM key_values v JOIN keys k ON k.id = v.key_id "
                            "WHERE k.view = ?1 AND k.path_folded = ?2 ORDER BY v.seq, v.id");
    if (!select.ok())
        return d->failSql("read failed"), QStringList();
    select.bind(1, qint64(viewNumber(view)));
    select.bind(2, segments.join(u'\\').toCaseFolded());
    QStringList names;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW)
        names.append(select.text(0));
    // A step error partway through gives an empty list, not the names read so far.
    if (rc != SQLITE_DONE)
        return d->failSql("read failed"), QStringList();
    return names;
}

bool RegistryStore::deleteValue(const QString& key, const QString& name, RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty."));
    // Nothing to delete in a database that does not exist; do not create one to find out.
    if (!d->openForReading())
        return d->error.isEmpty() ? d->fail(QStringLiteral("The registry value does not exist."))
                                  : false;
    // A missing key gives id 0. The DELETE still runs and matches nothing, and the value is
    // reported missing.
    return d->write([&] {
        const qint64 id = d->keyId(segments.join(u'\\').toCaseFolded(), view);
        if (id < 0)
            return false;
        Statement remove(d->db, "DELETE FROM key_values WHERE key_id = ?1 AND name_folded = ?2");
        if (!remove.ok())
            return d->failSql("write failed");
        remove.bind(1, id);
        remove.bind(2, name.toCaseFolded());
        if (remove.step() != SQLITE_DONE)
            return d->failSql("write failed");
        // sqlite3_changes counts the rows removed by the DELETE just run.
        if (id == 0 || sqlite3_changes(d->db) == 0)
            return d->fail(QStringLiteral("The registry value does not exist."));
        return true;
    });
}

bool RegistryStore::deleteKey(const QString& key, RegistryView view) {
    d->clearError();
    const QStringList segments = keySegments(key);
    if (segments.isEmpty())
        return d->fail(QStringLiteral("The registry key path is empty."));
    if (!d->openForReading())
        return d->error.isEmpty() ? d->fail(QStringLiteral("The registry key does not exist."))
                                  : false;
    const QString folded = segments.join(u'\\').toCaseFolded();
    return d->write([&] {
        // The key and every key below it: same path, or the path followed by a separator.
        const char* const subtree = "view = ?1 AND (path_folded = ?2 OR "
                                    "substr(path_folded, 1, length(?2) + 1) = ?2 || '\\')";
        // Example: for the folded path a\b, the subtree is a\b itself and every path starting with
        // a\b\, but not a\bc.
        const QByteArray valuesSql =
            QByteArray("DELETE FROM key_values WHERE key_id IN (SELECT id FROM keys WHERE ") +
            subtree + ")";
        const QByteArray keysSql = QByteArray("DELETE FROM keys WHERE ") + subtree;
        Statement values(d->db, valuesSql.constData());
        Statement keys(d->db, keysSql.constData());
        if (!values.ok() || !keys.ok())
            return d->failSql("write failed");
        // Values first, while their keys can still be selected by path; then the keys.
        for (Statement* statement : {&values, &keys}) {
            statement->bind(1, qint64(viewNumber(view)));
            statement->bind(2, folded);
            if (statement->step() != SQLITE_DONE)
                return d->failSql("write failed");
        }
        // Counts the keys removed by the second statement; 0 means no key matched.
        if (sqlite3_changes(d->db) == 0)
            return d->fail(QStringLiteral("The registry key does not exist."));
        return true;
    });
}

// Replaces each %NAME% with the variable's value when it is set, and keeps the reference as
// written when it is not. Example: with HOME=/home/u, "%HOME%/x %NOPE% 50%" gives "/home/u/x
// %NOPE% 50%"; the last % has no partner and is copied as it stands.
QString expandEnvironmentStrings(const QString& text) {
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(u'%', position);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0)
            break;
        result += QStringView(text).mid(position, open - position);
        const QString name = text.mid(open + 1, close - open - 1);
        if (name.isEmpty()) {
            // "%%": keep the first, and let the second start a new reference.
            result += u'%';
            // Example: "%%PATH%" gives "%" followed by PATH's value.
            position = close;
            continue;
        }
        // The name is passed to the environment in the local 8-bit encoding.
        if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            result += qEnvironmentVariable(name.toLocal8Bit().constData());
        else
            result += QStringView(text).mid(open, close - open + 1);
        position = close + 1;
    }
    result += QStringView(text).mid(position);
    return result;
}

// While inTransaction is true, each store call inside writes goes straight to its work within this
// one transaction. The rollback guard resets the flag even on an exception, and a false result or
// an exception undoes every write made inside.
bool RegistryStore::writeTogether(const std::function<bool()>& writes) {
    return d->write([&] {
        const QScopedValueRollback joined(d->inTransaction, true);
        return writes();
    });
}

} // namespace lumo::platform
