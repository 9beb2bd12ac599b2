#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumo::platform {

// The machine's registry: one SQLite database, <root>/var/lib/velmora/registry.sqlite3.
// Key paths are compared without case ("SOFTWARE\Velmora" == "software\velmora"; "\" separates,
// "/" is accepted too); the two views are kept apart; values are typed.
enum class RegistryView { Native, Bit32 };
enum class RegistryType { String, ExpandableString, Dword };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    QString text;       // String and ExpandableString (unexpanded)
    quint32 number = 0; // Dword
};

class RegistryStore {
public:
    // The store of this machine root; `databasePath` empty means the default path.
    explicit RegistryStore(QString databasePath = QString());
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Why the last operation failed; empty after success.
    QString lastError() const;
    // The codes behind the last failure, 0 when it has none: SQLite's extended result code,
    // and the system's errno where SQLite or the file system gave one.
    int lastResultCode() const;
    int lastSystemError() const;

    bool keyExists(const QString& key, RegistryView view = RegistryView::Native);
    // Creates the key (and its parents) when missing; true when it exists afterwards. Opening a
    // key that exists needs no write, so a store that cannot be written fails only when the
    // key is missing, and otherwise at the first value written.
    bool createKey(const QString& key, RegistryView view = RegistryView::Native);
    // Creates the key (and its parents) when missing. An empty name is the key's default value.
    bool setValue(const QString& key, const QString& name, const RegistryValue& value,
                  RegistryView view = RegistryView::Native);
    std::optional<RegistryValue> value(const QString& key, const QString& name,
                                       RegistryView view = RegistryView::Native);
    // A string or expandable string, the latter with %VAR% taken from the environment; nothing
    // for a missing value or one of another type.
    std::optional<QString> stringValue(const QString& key, const QString& name,
                                       RegistryView view = RegistryView::Native);
    // Value names of a key in the order they were first written.
    QStringList valueNames(const QString& key, RegistryView view = RegistryView::Native);
    bool deleteValue(const QString& key, const QString& name,
                     RegistryView view = RegistryView::Native);
    // Removes the key with its subkeys and values.
    bool deleteKey(const QString& key, RegistryView view = RegistryView::Native);

    // Runs `writes` (calls of this store's functions) as one transaction, which costs one
    // commit to the disk instead of one each: all of them are kept when `writes` answers true
    // and the commit succeeds, none otherwise. Calls inside `writes` answer as usual.
    bool writeTogether(const std::function<bool()>& writes);

private:
    struct Private;
    Private* d;
};

// %NAME% replaced by the environment variable's value; unknown names stay as they are.
QString expandEnvironmentStrings(const QString& text);

} // namespace lumo::platform
