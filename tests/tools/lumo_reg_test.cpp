/*
 * Runs the lumo-reg program as a child process against a private system root and checks that add,
 * query and delete print and fail the way reg does. Each test then opens the same database with
 * RegistryStore to confirm what was stored. Each test gets its own temporary root through
 * LUMO_SYSTEM_ROOT, so the database starts absent.
 */
#include "platform/registry_store.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo {
namespace {

// LUMO_BIN_DIR is a build-time string literal naming the folder of built programs.
const QString lumoReg = QStringLiteral(LUMO_BIN_DIR) + "/lumo-reg";

struct RegResult {
    // -999 stays when the program did not end within the limit, and -998 marks an abnormal end
    // such as a crash.
    int exitCode = -999;
    QString out;
    QString err;
};

class LumoRegTest : public ::testing::Test {
protected:
    QTemporaryDir root;

    RegResult reg(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMO_SYSTEM_ROOT", root.path());
        process.setProcessEnvironment(environment);
        process.start(lumoReg, arguments);
        RegResult result;
        // On timeout the child is killed and waited for again, so it does not outlive the test.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -998;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    QString databasePath() const { return root.filePath("var/lib/velmora/registry.sqlite3"); }
};

TEST_F(LumoRegTest, AddThenQueryPrintsLikeReg) {
    ASSERT_EQ(reg({"add", "HKLM\\Software\\Velmora", "/v", "Path", "/d", "a b"}).exitCode, 0);
    // "0x1F" is read as hexadecimal, which is 31, and is printed back in lower case as 0x1f.
    ASSERT_EQ(
        reg({"add", "HKLM\\Software\\Velmora", "/v", "Count", "/t", "REG_DWORD", "/d", "0x1F"})
            .exitCode,
        0);
    // Without a hive prefix and in lower case, the path still names the same key. /ve sets the
    // default value, which is shown as (Default).
    ASSERT_EQ(reg({"add", "software\\velmora", "/ve", "/t", "REG_EXPAND_SZ", "/d", "%X%"}).exitCode,
              0);
    // /reg:32 writes to a separate view, so this Path of "32" does not appear in the plain query
    // below, which still prints "a b".
    ASSERT_EQ(reg({"add", "HKLM\\Software\\Velmora", "/v", "Path", "/d", "32", "/reg:32"}).exitCode,
              0);

    // The key is printed with the case typed in the query, and HKLM is expanded to its full name.
    const RegResult all = reg({"query", "HKLM\\SOFTWARE\\VELMORA"});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\VELMORA\n"
                       "    Path    REG_SZ    a b\n"
                       "    Count    REG_DWORD    0x1f\n"
                       "    (Default)    REG_EXPAND_SZ    %X%\n\n");
    // The value name matches case-insensitively but is printed as stored.
    const RegResult one = reg({"query", "HKLM\\Software\\Velmora", "/v", "path", "/reg:32"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\n    Path    REG_SZ    32\n\n");

    // What the tool wrote is what the library reads.
    platform::RegistryStore store(databasePath());
    // The library addresses keys without the hive prefix.
    EXPECT_EQ(store.value("Software\\Velmora", "Count")->number, 0x1Fu);
}

TEST_F(LumoRegTest, FailuresExitOneWithAnError) {
    const QString notFound =
        "ERROR: The system was unable to find the specified registry key or value.\n";
    const RegResult missing = reg({"query", "HKLM\\Software\\Nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, notFound);
    // A query of a missing key does not create the database file.
    EXPECT_FALSE(QFile::exists(databasePath()));

    ASSERT_EQ(reg({"add", "HKLM\\Software\\A\\B", "/v", "V", "/d", "x"}).exitCode, 0);
    // These cases run against an existing A\B. They cover an absent value or view, and DWORDs that
    // are too large (4294967296 is 2^32), negative or followed by letters. They also cover an
    // unsupported type, a hive other than HKLM, an empty subkey, an unknown switch, a missing key
    // and an unknown command.
    const struct {
        QStringList arguments;
        const char* errorStart;
    } cases[] = {
        {{"query", "HKLM\\Software\\A\\B", "/v", "Other"}, "ERROR: The system was unable"},
        {{"query", "HKLM\\Software\\A\\B", "/reg:32"}, "ERROR: The system was unable"},
        {{"delete", "HKLM\\Software\\A\\B", "/v", "Other"}, "ERROR: The system was unable"},
        {{"delete", "HKLM\\Software\\Z"}, "ERROR: The system was unable"},
        {{"add", "HKLM\\Software\\A", "/v", "D", "/t", "REG_DWORD", "/d", "4294967296"},
         "ERROR: Invalid DWORD"},
        {{"add", "HKLM\\Software\\A", "/v", "D", "/t", "REG_DWORD", "/d", "-1"},
         "ERROR: Invalid DWORD"},
        {{"add", "HKLM\\Software\\A", "/v", "D", "/t", "REG_DWORD", "/d", "12abc"},
         "ERROR: Invalid DWORD"},
        {{"add", "HKLM\\Software\\A", "/v", "D", "/t", "REG_BINARY", "/d", "00"},
         "ERROR: Unsupported value type"},
        {{"add", "HKCU\\Software\\A", "/v", "D"}, "ERROR: Invalid key name"},
        {{"add", "HKLM\\", "/v", "D"}, "ERROR: Invalid key name"},
        {{"query", "HKLM\\Software\\A", "/x"}, "ERROR: Invalid syntax"},
        {{"query"}, "ERROR: Invalid syntax"},
        {{"rename", "HKLM\\Software\\A"}, "ERROR: Invalid operation"},
    };
    for (const auto& c : cases) {
        // This labels any failure with the arguments of the case that produced it.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RegResult result = reg(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.startsWith(QString::fromUtf8(c.errorStart)))
            << result.err.toStdString();
        EXPECT_EQ(result.out, QString());
    }
    platform::RegistryStore store(databasePath());
    // None of the failed adds left a value under A.
    EXPECT_EQ(store.valueNames("Software\\A"), QStringList());
}

TEST_F(LumoRegTest, DeleteRemovesValuesAndKeys) {
    ASSERT_EQ(reg({"add", "HKLM\\Software\\A\\B", "/v", "V", "/d", "x"}).exitCode, 0);
    ASSERT_EQ(reg({"add", "HKLM\\Software\\A", "/v", "W", "/t", "REG_DWORD", "/d", "7"}).exitCode,
              0);
    // The value name matches in another case. Removing the only value of a key keeps the key.
    EXPECT_EQ(reg({"delete", "HKLM\\Software\\A\\B", "/v", "v", "/f"}).exitCode, 0);
    platform::RegistryStore store(databasePath());
    EXPECT_FALSE(store.value("Software\\A\\B", "V"));
    EXPECT_TRUE(store.keyExists("Software\\A\\B"));
    // Deleting a key also removes its subkeys. The store opened earlier sees the change.
    EXPECT_EQ(reg({"delete", "HKLM\\Software\\A", "/f"}).exitCode, 0);
    EXPECT_FALSE(store.keyExists("Software\\A"));
    EXPECT_FALSE(store.keyExists("Software\\A\\B"));
    // A key alone.
    EXPECT_EQ(reg({"add", "HKLM\\Software\\Empty"}).exitCode, 0);
    EXPECT_TRUE(store.keyExists("Software\\Empty"));
    EXPECT_EQ(store.valueNames("Software\\Empty"), QStringList());
}

} // namespace
} // namespace lumo
