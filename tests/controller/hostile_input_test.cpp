/*
 * Feeds installer detection and package-manager code with hostile input and checks that it copes.
 * One test fills a registry store with oddly typed, padded or oversized uninstall values and
 * checks that RegistryProductFinder still returns a product, with usability judged per case. One
 * puts shell metacharacters in product folder names and checks that PackageManagerRepairQuery
 * starts no shell. One runs a script package manager that floods its output with random bytes,
 * cut-off JSON and blanks, and checks that progress, the failure log and the version log still
 * come through.
 */
#include "controller/installed_product_detection.h"
#include "controller/package_manager_driver.h"
#include "controller/repair_mode_query.h"
#include "controller/system_program_runner.h"
#include "platform/registry_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using platform::RegistryType;
using platform::RegistryValue;

// Used as the key name under the uninstall branch in every case; detection reaches it through the
// upgrade-code entry written in the loop.
const QString productCode = "{BBBBBBBB-2222-3333-4444-555555555555}";
// Uninstall key of that product; each case writes its DisplayVersion and InstallLocation here.
const QString entryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;

// Test programs are shell scripts, so the owner execute bit is added here for the runner to be
// able to start them.
void writeProgram(const QString& path, const QByteArray& script) {
    ASSERT_TRUE(test::writeFile(path, script));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

TEST(HostileInput, OddRegistryValuesGiveAProductOrNoneButNeverBreakDetection) {
    QTemporaryDir product;
    test::writeFile(product.filePath("lumpkg.registry"), "{}");
    // 8 << 20 is 8,388,608 spaces, and they pad both sides of a value, so a padded value holds
    // over 16 million characters.
    const QString blanks(8 << 20, u' ');
    // The version and location are written as given, including their registry type;
    // expectedVersion shows what the finder keeps and usable what isUsableInstallation must
    // answer.
    struct Case {
        const char* name;
        RegistryValue version;
        RegistryValue location;
        QString expectedVersion;
        bool usable;
    };
    // The third case shows that blanks and a leading tab are trimmed from both values. The fourth
    // keeps a component of 1 << 20 = 1,048,576 nines verbatim.
    const Case cases[] = {
        {"unparsable version counts as an older product",
         {RegistryType::String, "five point one", 0},
         {RegistryType::String, product.path(), 0},
         "five point one",
         true},
        {"location of the wrong type",
         {RegistryType::String, "5.1.0", 0},
         {RegistryType::Dword, {}, 7},
         "5.1.0",
         false},
        {"megabytes of blanks around the values",
         {RegistryType::String, blanks + "5.1.0" + blanks, 0},
         {RegistryType::ExpandableString, "\t" + blanks + product.path() + blanks, 0},
         "5.1.0",
         true},
        {"a version far too long to parse",
         {RegistryType::String, "5." + QString(1 << 20, u'9') + ".0", 0},
         {RegistryType::String, product.path(), 0},
         "5." + QString(1 << 20, u'9') + ".0",
         true},
    };
    for (const Case& test : cases) {
        QTemporaryDir folder;
        // Each case gets its own SQLite-backed store in a fresh temp folder, so values never carry
        // over between cases.
        platform::RegistryStore registry(folder.filePath("registry.sqlite3"));
        // Links the upgrade code to productCode with an empty value; the finder reaches the
        // uninstall entry through this key.
        registry.setValue("SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" +
                              QString::fromUtf16(productUpgradeCode),
                          productCode, RegistryValue{});
        registry.setValue(entryKey, "DisplayVersion", test.version);
        registry.setValue(entryKey, "InstallLocation", test.location);
        RegistryProductFinder finder(registry);
        const std::optional<InstalledProduct> found = finder.findInstalledProduct();
        ASSERT_TRUE(found) << test.name;
        EXPECT_EQ(found->version, test.expectedVersion) << test.name;
        // Only the DWORD location is unusable; in the other cases the location names, after
        // trimming, the folder that holds lumpkg.registry.
        EXPECT_EQ(finder.isUsableInstallation(*found), test.usable) << test.name;
    }
}

// The names mix command substitution, backticks, quotes, &, | and >. If any of them reached a
// shell, touch would create pwned or the redirect would create x.
TEST(HostileInput, ProductFoldersWithShellCharactersRunNoShell) {
    SystemProgramRunner runner;
    // Each folder holds a package manager that answers "check"; none may start anything else.
    const std::pair<const char*, RepairMode> cases[] = {
        {"Velmora $(touch pwned); `touch pwned` 'Lumo' & | > x", RepairMode::Regular},
        {"Velmora \"Lumo\" $(touch pwned)", RepairMode::Complete}, // a quote ends the path early
    };
    for (const auto& [name, expected] : cases) {
        QTemporaryDir machine;
        // The hostile name becomes a real directory inside the temp folder, and the fake package
        // manager is written under it.
        const QString location = machine.filePath(QString::fromUtf8(name));
        writeProgram(location + "/lumpkg/lumpkg", "#!/bin/sh\necho 'RepairMode: Regular'\n");
        int percent = 0;
        std::mutex lock;
        // The folder is passed exactly as named; percent and lock are the shared progress slot
        // that the query is handed.
        EXPECT_EQ(PackageManagerRepairQuery(runner).queryRepairMode(location, percent, lock),
                  expected)
            << name;
        EXPECT_FALSE(QFile::exists(location + "/pwned")) << name;
        EXPECT_FALSE(QFile::exists(machine.filePath("pwned"))) << name;
        EXPECT_FALSE(QFile::exists(location + "/x")) << name;
    }
}

// On --version the script prints about 4 MB of spaces, the version line and 4 MB of newlines. On
// any other call it prints progress 12, 3 MB of random bytes, progress 40, 4 MB of repeated
// unfinished JSON and 2 MB of x, then progress 77 without a line end, and exits 1.
TEST(HostileInput, ATalkativeOrBrokenPackageManagerIsReadToTheEnd) {
    QTemporaryDir folder;
    const QString tool = folder.filePath("lumpkg");
    // Megabytes of random bytes (invalid UTF-8, NULs), cut-off JSON, a progress line without a
    // line end; the version behind megabytes of blanks.
    writeProgram(tool, "#!/bin/sh\n"
                       "if [ \"$1\" = --version ]; then\n"
                       "  head -c 4000000 /dev/zero | tr '\\0' ' '; echo 'lumpkg 9.9'\n"
                       "  head -c 4000000 /dev/zero | tr '\\0' '\\n'; exit 0\n"
                       "fi\n"
                       "echo '{\"data\":{\"percents\":12}}'\n"
                       "head -c 3000000 /dev/urandom; echo\n"
                       "echo '{\"data\":{\"percents\":40}}'\n"
                       "yes '{\"data\":{\"percents\":' | head -c 4000000; echo\n"
                       "head -c 2000000 /dev/zero | tr '\\0' 'x'\n"
                       "printf '\\n{\"data\":{\"percents\":77}}'\n"
                       "exit 1\n");
    SystemProgramRunner runner;
    int percent = 0;
    std::mutex lock;
    // One command bundle serves both calls below; progress parsed from the output lands in percent
    // under lock.
    const PackageManagerCommand command{runner,  tool, folder.filePath("packages"),
                                        percent, lock, folder.path()};
    const test::LogCapture log;
    EXPECT_FALSE(runPackageManager(command, "update"));
    // 77 comes from the final line, which has no line end, so output still buffered when the
    // program ends must be parsed too; it overwrites the earlier 12 and 40.
    EXPECT_EQ(percent, 77);
    EXPECT_TRUE(log.contains("Package manager failed:"));
    // The script's exit status 1 reaches the failure log.
    EXPECT_TRUE(log.text().contains("code: 1"));
    logPackageManagerVersion(command);
    // The version line is found even though 4 MB of blanks come before it and 4 MB of newlines
    // after it.
    EXPECT_TRUE(log.lines().contains("Package manager version: lumpkg 9.9"));
}

} // namespace
} // namespace lumo
