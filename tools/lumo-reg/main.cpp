// lumo-reg: reads and writes the machine registry store from scripts and test fixtures.
//   lumo-reg query  KEY [/v NAME | /ve] [/reg:32|/reg:64]
//   lumo-reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD] [/d DATA] [/f]
//                   [/reg:32|/reg:64]
//   lumo-reg delete KEY [/v NAME | /ve] [/f] [/reg:32|/reg:64]
// KEY may start with HKLM\ or HKEY_LOCAL_MACHINE\; the store holds only that hive.
#include "platform/registry_store.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

using namespace lumo::platform;

namespace {

// Reported when a key or value is missing and the store set no error of its own.
const char* const notFound = "The system was unable to find the specified registry key or value.";

// An unset name means the whole key, while an empty name, set by /ve, means the default value. The
// type is held in upper case, an unset data means /d was not given, and the view stays Native
// unless /reg:32 is given.
struct Arguments {
    QString operation;
    QString key;
    std::optional<QString> name;
    QString type = QStringLiteral("REG_SZ");
    std::optional<QString> data;
    RegistryView view = RegistryView::Native;
};

void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

int fail(const QString& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.toUtf8().constData());
    return 1;
}

void usage() {
    std::fputs("Usage:\n"
               "  lumo-reg query  KEY [/v NAME | /ve] [/reg:32|/reg:64]\n"
               "  lumo-reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD] "
               "[/d DATA] [/f] [/reg:32|/reg:64]\n"
               "  lumo-reg delete KEY [/v NAME | /ve] [/f] [/reg:32|/reg:64]\n",
               stderr);
}

// The path below HKEY_LOCAL_MACHINE, or nothing for another hive.
std::optional<QString> keyBelowMachine(const QString& key) {
    // Accepts both separators and splits off the hive. "HKLM/Software/Lumo" gives "Software\Lumo",
    // "HKCU\X" gives nothing, and "Software\Lumo" with no hive is kept whole as a machine path. A
    // bare "HKLM" gives an empty path, which parse refuses.
    QString path = key;
    path.replace(u'/', u'\\');
    const QString first = path.section(u'\\', 0, 0);
    const QString rest = path.section(u'\\', 1);
    if (first.compare(u"HKLM", Qt::CaseInsensitive) == 0 ||
        first.compare(u"HKEY_LOCAL_MACHINE", Qt::CaseInsensitive) == 0)
        return rest;
    // Any other first part starting with HK is taken as a different hive, which the store does not
    // hold.
    if (first.startsWith(u"HK", Qt::CaseInsensitive))
        return std::nullopt;
    return path;
}

// Decimal or 0x hexadecimal, within 32 bits.
std::optional<quint32> parseDword(const QString& text) {
    const QString trimmed = text.trimmed();
    // A sign is refused before conversion. Then "0x10" gives 16, "10" gives 10, and "4294967296"
    // fails the 32-bit bound.
    if (trimmed.isEmpty() || trimmed.startsWith(u'-') || trimmed.startsWith(u'+'))
        return std::nullopt;
    bool ok = false;
    qulonglong number = 0;
    if (trimmed.startsWith(u"0x", Qt::CaseInsensitive))
        number = trimmed.mid(2).toULongLong(&ok, 16);
    else
        number = trimmed.toULongLong(&ok, 10);
    if (!ok || number > 0xFFFFFFFFULL)
        return std::nullopt;
    return quint32(number);
}

// The arguments come without the program name: the operation, the key, then options compared
// case-insensitively. Options that take a value consume the next argument through ++i. /v, /t or
// /d as the last argument fall through to the syntax error, /t and /d are accepted only for add,
// /f is not accepted for query, and repeated /reg options let the last one win.
std::optional<Arguments> parse(const QStringList& args, QString& error) {
    if (args.size() < 2) {
        error = QStringLiteral("Invalid syntax.");
        return std::nullopt;
    }
    Arguments parsed;
    parsed.operation = args[0].toLower();
    if (parsed.operation != u"query" && parsed.operation != u"add" &&
        parsed.operation != u"delete") {
        error = QStringLiteral("Invalid operation \"%1\".").arg(args[0]);
        return std::nullopt;
    }
    const std::optional<QString> key = keyBelowMachine(args[1]);
    // A key made only of separators, such as "HKLM\\", splits into no parts and is refused.
    if (!key || key->split(u'\\', Qt::SkipEmptyParts).isEmpty()) {
        error = QStringLiteral("Invalid key name \"%1\".").arg(args[1]);
        return std::nullopt;
    }
    parsed.key = *key;
    bool typeGiven = false;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString option = args[i].toLower();
        const bool hasNext = i + 1 < args.size();
        // Sets the error and returns false when the option was already seen. /v and /ve share the
        // name slot, so giving both counts as giving one twice.
        auto once = [&](bool given) {
            if (given)
                error = QStringLiteral("The option %1 is given twice.").arg(args[i]);
            return !given;
        };
        if (option == u"/v" && hasNext) {
            if (!once(parsed.name.has_value()))
                return std::nullopt;
            parsed.name = args[++i];
        } else if (option == u"/ve") {
            if (!once(parsed.name.has_value()))
                return std::nullopt;
            parsed.name = QString();
        } else if (option == u"/t" && hasNext && parsed.operation == u"add") {
            if (!once(typeGiven))
                return std::nullopt;
            typeGiven = true;
            // Upper-cased here so that add can compare against the upper-case type names;
            // "reg_dword" becomes REG_DWORD.
            parsed.type = args[++i].toUpper();
        } else if (option == u"/d" && hasNext && parsed.operation == u"add") {
            if (!once(parsed.data.has_value()))
                return std::nullopt;
            parsed.data = args[++i];
        } else if (option == u"/f" && parsed.operation != u"query") {
            // Never prompts, so forcing changes nothing.
        } else if (option == u"/reg:32") {
            parsed.view = RegistryView::Bit32;
        } else if (option == u"/reg:64") {
            parsed.view = RegistryView::Native;
        } else {
            error = QStringLiteral("Invalid syntax near \"%1\".").arg(args[i]);
            return std::nullopt;
        }
    }
    return parsed;
}

// Returns an empty string for any value outside the three named types.
QString typeName(RegistryType type) {
    switch (type) {
    case RegistryType::String:
        return QStringLiteral("REG_SZ");
    case RegistryType::ExpandableString:
        return QStringLiteral("REG_EXPAND_SZ");
    case RegistryType::Dword:
        return QStringLiteral("REG_DWORD");
    }
    return QString();
}

// A DWORD is shown in lower-case hexadecimal after 0x, so 255 prints as "0xff". An empty name
// prints as "(Default)".
QString valueLine(const QString& name, const RegistryValue& value) {
    const QString data = value.type == RegistryType::Dword
                             ? QStringLiteral("0x") + QString::number(value.number, 16)
                             : value.text;
    return QStringLiteral("    %1    %2    %3\n")
        .arg(name.isEmpty() ? QStringLiteral("(Default)") : name, typeName(value.type), data);
}

// With a name, prints that single value. Otherwise it lists every value of the key after checking
// that the key exists. In each failure the store's own error is preferred, and the not-found
// message is used only when the store reports none.
int query(RegistryStore& store, const Arguments& args) {
    const QString shownKey = QStringLiteral("HKEY_LOCAL_MACHINE\\") + args.key;
    if (args.name) {
        const std::optional<RegistryValue> found = store.value(args.key, *args.name, args.view);
        if (!found)
            return fail(store.lastError().isEmpty() ? QString::fromUtf8(notFound)
                                                    : store.lastError());
        // Shown as it was first written, not as typed.
        QString shownName = *args.name;
        // A case-folded match picks the spelling the store holds. Typing "installdir" shows
        // "InstallDir" if the value was stored that way.
        for (const QString& name : store.valueNames(args.key, args.view))
            if (name.toCaseFolded() == args.name->toCaseFolded())
                shownName = name;
        printOut(QStringLiteral("\n") + shownKey + QStringLiteral("\n") +
                 valueLine(shownName, *found) + QStringLiteral("\n"));
        return 0;
    }
    if (!store.keyExists(args.key, args.view))
        return fail(store.lastError().isEmpty() ? QString::fromUtf8(notFound) : store.lastError());
    const QStringList names = store.valueNames(args.key, args.view);
    // An empty list together with an error means the listing failed, not that the key has no
    // values.
    if (!store.lastError().isEmpty())
        return fail(store.lastError());
    QString out = QStringLiteral("\n") + shownKey + QStringLiteral("\n");
    for (const QString& name : names) {
        const std::optional<RegistryValue> found = store.value(args.key, name, args.view);
        if (!found)
            return fail(store.lastError().isEmpty() ? QString::fromUtf8(notFound)
                                                    : store.lastError());
        out += valueLine(name, *found);
    }
    printOut(out + QStringLiteral("\n"));
    return 0;
}

// Maps the type name, then converts the data. A DWORD without /d stores 0 and a string without /d
// stores an empty text.
int add(RegistryStore& store, const Arguments& args) {
    RegistryValue value;
    if (args.type == u"REG_SZ") {
        value.type = RegistryType::String;
    } else if (args.type == u"REG_EXPAND_SZ") {
        value.type = RegistryType::ExpandableString;
    } else if (args.type == u"REG_DWORD") {
        value.type = RegistryType::Dword;
    } else {
        return fail(QStringLiteral("Unsupported value type \"%1\".").arg(args.type));
    }
    if (value.type == RegistryType::Dword) {
        const std::optional<quint32> number = parseDword(args.data.value_or(QStringLiteral("0")));
        // Data is present whenever this fails, because the default "0" always parses.
        if (!number)
            return fail(QStringLiteral("Invalid DWORD data \"%1\": expected a decimal or 0x "
                                       "hexadecimal number from 0 to 4294967295.")
                            .arg(*args.data));
        value.number = *number;
    } else {
        value.text = args.data.value_or(QString());
    }

    // An add with neither a name nor data asks only for the key.
    if (!args.name && !args.data) {
        // Only the key is wanted. The store creates keys as it writes values, so write the
        // default value and take it away again, unless the key is already there.
        if (store.keyExists(args.key, args.view)) {
            printOut(QStringLiteral("The operation completed successfully.\n"));
            return 0;
        }
        // keyExists returned false with an error set, so the lookup failed rather than finding the
        // key absent.
        if (!store.lastError().isEmpty())
            return fail(store.lastError());
        if (!store.setValue(args.key, QString(), value, args.view) ||
            !store.deleteValue(args.key, QString(), args.view))
            return fail(store.lastError());
    } else if (!store.setValue(args.key, args.name.value_or(QString()), value, args.view)) {
        return fail(store.lastError());
    }
    printOut(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

// With a name, deletes that value. Otherwise it deletes the whole key.
int remove(RegistryStore& store, const Arguments& args) {
    const bool removed = args.name ? store.deleteValue(args.key, *args.name, args.view)
                                   : store.deleteKey(args.key, args.view);
    if (!removed) {
        // The store's error is kept before the second lookup below can overwrite it. That lookup
        // decides missing-versus-other: nothing found and no error means the item was not there.
        const QString why = store.lastError();
        // A missing key or value reads as the familiar message, other failures as themselves.
        const bool missing =
            args.name ? !store.value(args.key, *args.name, args.view) && store.lastError().isEmpty()
                      : !store.keyExists(args.key, args.view) && store.lastError().isEmpty();
        return fail(missing ? QString::fromUtf8(notFound) : why);
    }
    printOut(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

} // namespace

// A parse error prints the error and the usage and exits with 1. Otherwise the operation's own
// status is returned.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString error;
    const std::optional<Arguments> parsed = parse(args, error);
    if (!parsed) {
        fail(error);
        usage();
        return 1;
    }
    RegistryStore store;
    if (parsed->operation == u"query")
        return query(store, *parsed);
    if (parsed->operation == u"add")
        return add(store, *parsed);
    return remove(store, *parsed);
}
