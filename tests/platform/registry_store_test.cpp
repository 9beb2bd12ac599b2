/*
 * Checks RegistryStore, which keeps typed values under hierarchical key paths in an SQLite file.
 * Paths and names match without case, and the store accepts either separator and ignores repeated
 * or trailing ones. The two views are kept apart, and deleting a key removes its whole subtree.
 * Reads on a missing file create nothing, and the first write creates the file and its folders.
 * writeTogether makes a group of writes all-or-none. Failures leave text in lastError, and the
 * SQLite and system codes in lastResultCode and lastSystemError. Separate objects on one path,
 * including from several threads, see each other's writes.
 */
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/support/immutable_attribute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumo::platform {
namespace {

RegistryValue text(const QString& value, RegistryType type = RegistryType::String) {
    RegistryValue result;
    result.type = type;
    result.text = value;
    return result;
}

RegistryValue dword(quint32 number) {
    RegistryValue result;
    result.type = RegistryType::Dword;
    result.number = number;
    return result;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // Every test gets a fresh folder. path() only names the file and does not create it.
    QTemporaryDir folder;
    QString path() const { return folder.filePath("registry.sqlite3"); }
};

TEST_F(RegistryStoreTest, StoresEachTypeAndReadsItBackWithoutCase) {
    const QString key = "SOFTWARE\\Velmora\\Lumo";
    {
        // Scoped, so this object is destroyed before a second one opens the same file.
        RegistryStore store(path());
        ASSERT_TRUE(store.setValue(key, "Path", text("C:\\Program Files\\Ä")));
        EXPECT_EQ(store.lastError(), QString());
        ASSERT_TRUE(store.setValue(key, "Home", text("%HOME%\\x", RegistryType::ExpandableString)));
        ASSERT_TRUE(store.setValue(key, "Count", dword(0xFFFFFFFFu)));
        // The empty name is the key's default value, read back below through stringValue.
        ASSERT_TRUE(store.setValue(key, "", text("default")));
    }
    // A second object sees what the first wrote; paths and names in any case and separator.
    RegistryStore store(path());
    // Mixed case, forward slashes, and doubled or trailing separators all name the same key.
    for (const QString& spelling :
         {key, QString("software\\VELMORA\\lumo"), QString("/Software/Velmora/Lumo/"),
          QString("\\\\SOFTWARE\\\\Velmora//Lumo\\")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_TRUE(store.keyExists(spelling));
        const auto path = store.value(spelling, "PATH");
        ASSERT_TRUE(path);
        EXPECT_EQ(path->type, RegistryType::String);
        EXPECT_EQ(path->text, "C:\\Program Files\\Ä");
        const auto home = store.value(spelling, "home");
        ASSERT_TRUE(home);
        EXPECT_EQ(home->type, RegistryType::ExpandableString);
        EXPECT_EQ(home->text, "%HOME%\\x");
        const auto count = store.value(spelling, "count");
        ASSERT_TRUE(count);
        EXPECT_EQ(count->type, RegistryType::Dword);
        EXPECT_EQ(count->number, 0xFFFFFFFFu);
        EXPECT_EQ(store.stringValue(spelling, ""), "default");
    }
    // Parents exist; siblings, prefixes that are not whole segments and missing names do not.
    EXPECT_TRUE(store.keyExists("software"));
    EXPECT_TRUE(store.keyExists("SOFTWARE\\Velmora"));
    // "Velm" is only a prefix of a segment, so it does not count as a parent.
    EXPECT_FALSE(store.keyExists("SOFTWARE\\Velm"));
    EXPECT_FALSE(store.keyExists("SOFTWARE\\Velmora\\Lumo\\Sub"));
    EXPECT_FALSE(store.value(key, "Missing"));
    EXPECT_FALSE(store.value("SOFTWARE\\Velmora", "Path"));
    EXPECT_EQ(store.lastError(), QString());
    // The original spelling of names is kept.
    EXPECT_EQ(store.valueNames(key), QStringList({"Path", "Home", "Count", ""}));
}

TEST_F(RegistryStoreTest, NonAsciiNamesFoldWithoutCase) {
    RegistryStore store(path());
    // Case folding covers non-ASCII letters: Ä, Ö and Ü match their lower-case forms.
    ASSERT_TRUE(store.setValue("Software\\ÄÖÜ", "Größe", dword(7)));
    EXPECT_TRUE(store.keyExists("software\\äöü"));
    const auto found = store.value("SOFTWARE\\äöü", "GRÖßE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, 7u);
}

TEST_F(RegistryStoreTest, ViewsAreKeptApart) {
    RegistryStore store(path());
    ASSERT_TRUE(store.setValue("Software\\A", "V", text("64"), RegistryView::Native));
    ASSERT_TRUE(store.setValue("Software\\A", "V", text("32"), RegistryView::Bit32));
    ASSERT_TRUE(store.setValue("Software\\Only32", "X", dword(1), RegistryView::Bit32));
    EXPECT_EQ(store.stringValue("Software\\A", "V", RegistryView::Native), "64");
    EXPECT_EQ(store.stringValue("Software\\A", "V", RegistryView::Bit32), "32");
    EXPECT_FALSE(store.keyExists("Software\\Only32", RegistryView::Native));
    EXPECT_TRUE(store.keyExists("Software\\Only32", RegistryView::Bit32));

    // Deleting the whole subtree in the 32-bit view leaves the native view's copy untouched.
    ASSERT_TRUE(store.deleteKey("Software", RegistryView::Bit32));
    EXPECT_FALSE(store.keyExists("Software\\A", RegistryView::Bit32));
    EXPECT_EQ(store.stringValue("Software\\A", "V", RegistryView::Native), "64");
}

TEST_F(RegistryStoreTest, ValueNamesKeepTheOrderOfFirstWrite) {
    RegistryStore store(path());
    const QString key = "SOFTWARE\\Classes\\Installer\\UpgradeCodes\\X";
    for (const char* name : {"zeta", "Alpha", "mid", "beta"})
        ASSERT_TRUE(store.setValue(key, QString(name), text(QString(name))));
    // Rewriting, even in another case and with another type, keeps the place and first spelling.
    ASSERT_TRUE(store.setValue(key, "ALPHA", dword(3)));
    // A deleted and rewritten name goes to the end.
    ASSERT_TRUE(store.deleteValue(key, "zeta"));
    ASSERT_TRUE(store.setValue(key, "zeta", text("again")));
    EXPECT_EQ(store.valueNames(key), QStringList({"Alpha", "mid", "beta", "zeta"}));
    EXPECT_EQ(store.value(key, "alpha")->type, RegistryType::Dword);
    // A parent holding no values of its own, and a missing key, both give an empty list.
    EXPECT_EQ(store.valueNames("SOFTWARE\\Classes"), QStringList());
    EXPECT_EQ(store.valueNames("SOFTWARE\\Nowhere"), QStringList());
    EXPECT_EQ(store.lastError(), QString());
}

TEST_F(RegistryStoreTest, StringValueExpandsOnlyExpandableStrings) {
    qputenv("LUMO_REGISTRY_TEST_DIR", "/opt/lumo");
    RegistryStore store(path());
    ASSERT_TRUE(store.setValue(
        "K", "Expand", text("%LUMO_REGISTRY_TEST_DIR%\\bin", RegistryType::ExpandableString)));
    ASSERT_TRUE(store.setValue("K", "Plain", text("%LUMO_REGISTRY_TEST_DIR%\\bin")));
    ASSERT_TRUE(store.setValue("K", "Number", dword(5)));
    // Only ExpandableString values are expanded. value() still returns the stored text unexpanded,
    // and a Dword has no string value.
    EXPECT_EQ(store.stringValue("K", "Expand"), "/opt/lumo\\bin");
    EXPECT_EQ(store.stringValue("K", "Plain"), "%LUMO_REGISTRY_TEST_DIR%\\bin");
    EXPECT_FALSE(store.stringValue("K", "Number"));
    EXPECT_FALSE(store.stringValue("K", "Missing"));
    EXPECT_EQ(store.value("K", "Expand")->text, "%LUMO_REGISTRY_TEST_DIR%\\bin");
    qunsetenv("LUMO_REGISTRY_TEST_DIR");
}

// An unknown name keeps both of its percent signs, and its closing '%' does not open the next
// name, so %UNSET%A% stays as it is. An empty name between "%%" gives one '%', and the second '%'
// may open a name: "%%LUMO_EXPAND_A%" gives "%" and then "alpha".
TEST(ExpandEnvironmentStrings, ReplacesKnownNamesOnly) {
    qputenv("LUMO_EXPAND_A", "alpha");
    qputenv("LUMO_EXPAND_EMPTY", "");
    qunsetenv("LUMO_EXPAND_UNSET");
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%LUMO_EXPAND_A%", "alpha"},
        {"x%LUMO_EXPAND_A%y%LUMO_EXPAND_A%z", "xalphayalphaz"},
        {"[%LUMO_EXPAND_EMPTY%]", "[]"},
        {"%LUMO_EXPAND_UNSET%", "%LUMO_EXPAND_UNSET%"},
        {"%LUMO_EXPAND_UNSET%LUMO_EXPAND_A%", "%LUMO_EXPAND_UNSET%LUMO_EXPAND_A%"},
        {"100%", "100%"},
        {"%LUMO_EXPAND_A", "%LUMO_EXPAND_A"},
        {"%%", "%%"},
        {"a%%b", "a%%b"},
        {"%%LUMO_EXPAND_A%", "%alpha"},
        {"%", "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(expandEnvironmentStrings(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected));
    }
    qunsetenv("LUMO_EXPAND_A");
    qunsetenv("LUMO_EXPAND_EMPTY");
}

TEST_F(RegistryStoreTest, DeletesValuesAndWholeSubtrees) {
    RegistryStore store(path());
    ASSERT_TRUE(store.setValue("Software\\App", "Keep", text("k")));
    ASSERT_TRUE(store.setValue("Software\\App", "Drop", text("d")));
    ASSERT_TRUE(store.setValue("Software\\App\\Sub\\Deep", "V", dword(1)));
    ASSERT_TRUE(store.setValue("Software\\AppOther", "V", dword(2)));
    ASSERT_TRUE(store.setValue("Software\\App-x", "V", dword(3)));

    ASSERT_TRUE(store.deleteValue("software\\app", "DROP"));
    EXPECT_EQ(store.valueNames("Software\\App"), QStringList({"Keep"}));
    // Deleting a value that is gone, or that sits under a missing key, fails and sets lastError.
    EXPECT_FALSE(store.deleteValue("Software\\App", "Drop"));
    EXPECT_NE(store.lastError(), QString());
    EXPECT_FALSE(store.deleteValue("Software\\Missing", "Drop"));
    EXPECT_NE(store.lastError(), QString());

    // Separators and case are normalised here as well, and the whole subtree goes with the key.
    ASSERT_TRUE(store.deleteKey("SOFTWARE/APP/"));
    EXPECT_EQ(store.lastError(), QString());
    for (const char* gone : {"Software\\App", "Software\\App\\Sub", "Software\\App\\Sub\\Deep"})
        EXPECT_FALSE(store.keyExists(gone)) << gone;
    EXPECT_FALSE(store.value("Software\\App\\Sub\\Deep", "V"));
    // Keys whose names merely start the same survive.
    EXPECT_EQ(store.value("Software\\AppOther", "V")->number, 2u);
    EXPECT_EQ(store.value("Software\\App-x", "V")->number, 3u);
    EXPECT_TRUE(store.keyExists("Software"));

    // The key is already gone, so deleting it again fails.
    EXPECT_FALSE(store.deleteKey("Software\\App"));
    EXPECT_NE(store.lastError(), QString());
    // A key created again after deletion starts empty.
    ASSERT_TRUE(store.setValue("Software\\App", "New", text("n")));
    EXPECT_EQ(store.valueNames("Software\\App"), QStringList({"New"}));
}

TEST_F(RegistryStoreTest, EmptyKeyPathIsRefused) {
    RegistryStore store(path());
    // Paths made only of separators normalise to nothing and are refused for both writing and
    // deleting.
    for (const QString& key : {QString(), QString("\\"), QString("//\\")}) {
        EXPECT_FALSE(store.setValue(key, "V", dword(1)));
        EXPECT_NE(store.lastError(), QString());
        EXPECT_FALSE(store.deleteKey(key));
        EXPECT_NE(store.lastError(), QString());
    }
}

TEST_F(RegistryStoreTest, ReadingAMissingDatabaseCreatesNothing) {
    const QString nested = folder.filePath("var/lib/velmora/registry.sqlite3");
    RegistryStore store(nested);
    EXPECT_FALSE(store.keyExists("Software"));
    EXPECT_FALSE(store.value("Software", "V"));
    EXPECT_FALSE(store.stringValue("Software", "V"));
    EXPECT_EQ(store.valueNames("Software"), QStringList());
    EXPECT_EQ(store.lastError(), QString());
    // With no file, deletes fail, yet reads report no error.
    EXPECT_FALSE(store.deleteValue("Software", "V"));
    EXPECT_FALSE(store.deleteKey("Software"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("var")));

    // The first write creates the folders.
    ASSERT_TRUE(store.setValue("Software", "V", dword(1))) << store.lastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(nested));
}

TEST_F(RegistryStoreTest, DefaultPathIsBelowTheSystemRoot) {
    const QString expected = systemRoot() + "var/lib/velmora/registry.sqlite3";
    // The default path lies outside the temporary folder, so any file there is removed first so
    // that the checks start from its absence.
    QFile::remove(expected);
    RegistryStore store;
    EXPECT_FALSE(store.keyExists("Software\\Default"));
    EXPECT_FALSE(QFileInfo::exists(expected));
    ASSERT_TRUE(store.setValue("Software\\Default", "V", text("x")));
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(RegistryStore(expected).stringValue("software\\default", "v"), "x");
}

TEST_F(RegistryStoreTest, ABrokenDatabaseGivesErrorsNotCrashes) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    // Neither file is a usable database: one is plain text and the other has a damaged header.
    // Every call must then fail with an error instead of crashing.
    const Case cases[] = {
        {"text", QByteArray("this is not a database\n").repeated(200)},
        {"truncated header", QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QString::fromUtf8(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();

        RegistryStore store(file);
        EXPECT_FALSE(store.keyExists("Software"));
        EXPECT_NE(store.lastError(), QString());
        EXPECT_FALSE(store.value("Software", "V"));
        EXPECT_NE(store.lastError(), QString());
        EXPECT_EQ(store.valueNames("Software"), QStringList());
        EXPECT_NE(store.lastError(), QString());
        EXPECT_FALSE(store.setValue("Software", "V", dword(1)));
        EXPECT_NE(store.lastError(), QString());
        EXPECT_FALSE(store.deleteKey("Software"));
        EXPECT_NE(store.lastError(), QString());
        // The file is left for someone to look at, not overwritten.
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), c.content);
    }
    // A folder where the database should be.
    ASSERT_TRUE(QDir(folder.path()).mkdir("dir.sqlite3"));
    RegistryStore store(folder.filePath("dir.sqlite3"));
    EXPECT_FALSE(store.setValue("Software", "V", dword(1)));
    EXPECT_NE(store.lastError(), QString());
}

TEST_F(RegistryStoreTest, AnEmptyFileIsAnEmptyDatabase) {
    // A zero-length file is treated like a new database, not like a damaged one.
    QFile empty(path());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    RegistryStore store(path());
    EXPECT_FALSE(store.keyExists("Software"));
    EXPECT_EQ(store.lastError(), QString());
    ASSERT_TRUE(store.setValue("Software", "V", dword(1))) << store.lastError().toStdString();
    EXPECT_TRUE(store.value("Software", "V"));
}

// Clears the attribute again however the test ends.
struct ImmutableFile {
    QString path;
    bool set = false;
    ~ImmutableFile() {
        if (set)
            test::setImmutable(path, false);
    }
};

TEST_F(RegistryStoreTest, CreateKeyMakesTheKeyWithItsParentsOnce) {
    RegistryStore store(path());
    ASSERT_TRUE(store.createKey("SOFTWARE\\Velmora\\Lumo5\\Privacy\\"))
        << store.lastError().toStdString();
    for (const char* key : {"software", "Software\\Velmora", "SOFTWARE\\velmora\\lumo5\\privacy"})
        EXPECT_TRUE(store.keyExists(key)) << key;
    // createKey writes only to the native view unless told otherwise.
    EXPECT_FALSE(store.keyExists("SOFTWARE\\Velmora\\Lumo5\\Privacy", RegistryView::Bit32));
    EXPECT_EQ(store.valueNames("SOFTWARE\\Velmora\\Lumo5\\Privacy"), QStringList());
    // Creating it again leaves what it holds alone.
    ASSERT_TRUE(store.setValue("SOFTWARE\\Velmora\\Lumo5\\Privacy", "V", dword(1)));
    EXPECT_TRUE(store.createKey("software/velmora/lumo5/privacy"));
    EXPECT_EQ(store.value("SOFTWARE\\Velmora\\Lumo5\\Privacy", "V")->number, 1u);
    EXPECT_EQ(store.lastError(), QString());
    EXPECT_EQ(store.lastResultCode(), 0);
    EXPECT_EQ(store.lastSystemError(), 0);

    // The refusal of an empty path comes from the store itself, not from SQLite, so it sets error
    // text and leaves the result code at 0.
    EXPECT_FALSE(store.createKey("\\"));
    EXPECT_NE(store.lastError(), QString());
    EXPECT_EQ(store.lastResultCode(), 0);
}

TEST_F(RegistryStoreTest, FailuresCarrySqliteAndSystemCodes) {
    // A folder where the database should be: SQLite cannot open it, the system says why.
    ASSERT_TRUE(QDir(folder.path()).mkdir("dir.sqlite3"));
    RegistryStore blocked(folder.filePath("dir.sqlite3"));
    EXPECT_FALSE(blocked.createKey("Software\\K"));
    EXPECT_NE(blocked.lastError(), QString());
    // Masking with 0xff takes the primary SQLite code out of an extended result code.
    EXPECT_EQ(blocked.lastResultCode() & 0xff, SQLITE_CANTOPEN);
    EXPECT_EQ(blocked.lastSystemError(), EISDIR);
    EXPECT_FALSE(blocked.setValue("Software\\K", "V", dword(1)));
    EXPECT_EQ(blocked.lastResultCode() & 0xff, SQLITE_CANTOPEN);

    // A store that cannot be written opens the keys it has, and fails where a write is needed.
    {
        RegistryStore create(path());
        ASSERT_TRUE(create.setValue("Software\\Present", "V", dword(1)));
    }
    const ImmutableFile locked{path(), test::setImmutable(path(), true)};
    // If the immutable attribute cannot be set, a read-only mode is used instead. Root ignores
    // file permissions, so as root that fallback cannot help and the test is skipped.
    if (!locked.set && (::geteuid() == 0 || !QFile::setPermissions(path(), QFile::ReadOwner)))
        GTEST_SKIP() << "cannot make the database unwritable here";
    RegistryStore store(path());
    // An existing key needs no write, so creating it succeeds even on an unwritable file.
    EXPECT_TRUE(store.createKey("Software\\Present"));
    EXPECT_EQ(store.lastResultCode(), 0);
    EXPECT_FALSE(store.createKey("Software\\Missing"));
    EXPECT_EQ(store.lastResultCode() & 0xff, SQLITE_READONLY);
    // The read-only failure comes from SQLite and carries no system error.
    EXPECT_EQ(store.lastSystemError(), 0);
    EXPECT_FALSE(store.setValue("Software\\Present", "V", dword(2)));
    EXPECT_EQ(store.lastResultCode() & 0xff, SQLITE_READONLY);
    EXPECT_FALSE(store.keyExists("Software\\Missing"));
    const auto kept = store.value("Software\\Present", "V");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->number, 1u);
}

TEST_F(RegistryStoreTest, WritesTogetherAreKeptAllOrNone) {
    const QString key = "SOFTWARE\\Velmora\\Privacy";
    {
        // The very first writes of a new store: its layout goes with the rolled-back
        // transaction, and the store still works afterwards.
        RegistryStore store(path());
        // The empty key path makes the second write fail, so the whole group, with the new store's
        // layout, is rolled back.
        EXPECT_FALSE(store.writeTogether([&] {
            return store.setValue(key, "Consent", dword(1)) &&
                   store.setValue("", "Time", text("x"));
        }));
        EXPECT_FALSE(store.lastError().isEmpty());
        EXPECT_FALSE(store.keyExists(key));
        EXPECT_FALSE(store.writeTogether([&] {
            store.setValue(key, "Consent", dword(1));
            return false; // the caller's own reason to give up
        }));
        EXPECT_FALSE(store.value(key, "Consent"));

        // A nested writeTogether joins the outer group, and everything is committed once the outer
        // one succeeds.
        EXPECT_TRUE(store.writeTogether([&] {
            return store.createKey(key) && store.setValue(key, "Consent", dword(1)) &&
                   store.writeTogether([&] { return store.setValue(key, "Time", text("t")); });
        })) << store.lastError().toStdString();
    }
    RegistryStore reader(path());
    ASSERT_TRUE(reader.value(key, "Consent"));
    EXPECT_EQ(reader.value(key, "Consent")->number, 1u);
    EXPECT_EQ(reader.stringValue(key, "Time"), QString("t"));
    EXPECT_EQ(reader.valueNames(key), (QStringList{"Consent", "Time"}));
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int writers = 4;
    constexpr int valuesEach = 50;
    {
        RegistryStore create(path());
        ASSERT_TRUE(create.setValue("Software\\Shared", "seed", dword(0)));
    }
    // Each thread writes only its own slot, so no lock is needed around the error texts.
    std::vector<QString> errors(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            RegistryStore store(path());
            for (int i = 0; i < valuesEach; ++i) {
                if (!store.setValue("Software\\Shared", QString("w%1-%2").arg(w).arg(i),
                                    dword(quint32(w * 1000 + i))) ||
                    !store.setValue(QString("Software\\Own%1\\K%2").arg(w).arg(i), "", dword(1))) {
                    errors[w] = store.lastError();
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(errors[w], QString()) << w;

    RegistryStore store(path());
    const QStringList names = store.valueNames("Software\\Shared");
    // 4 writers × 50 values plus the seed give 201 names, so no concurrent write was lost.
    EXPECT_EQ(names.size(), 1 + writers * valuesEach);
    for (int w = 0; w < writers; ++w) {
        int previous = -1;
        for (int i = 0; i < valuesEach; ++i) {
            const QString name = QString("w%1-%2").arg(w).arg(i);
            const auto found = store.value("Software\\Shared", name);
            ASSERT_TRUE(found) << name.toStdString();
            EXPECT_EQ(found->number, quint32(w * 1000 + i));
            // Each writer's values appear in the order it wrote them.
            const int position = int(names.indexOf(name));
            EXPECT_GT(position, previous);
            previous = position;
            EXPECT_TRUE(store.keyExists(QString("Software\\Own%1\\K%2").arg(w).arg(i)));
        }
    }
}

} // namespace
} // namespace lumo::platform
