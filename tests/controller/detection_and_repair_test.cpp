#include "controller/installed_product_detection.h"
#include "controller/repair_mode_query.h"
#include "controller/system_program_runner.h"
#include "platform/registry_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using platform::RegistryType;
using platform::RegistryValue;
using platform::RegistryView;

const QString uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11111111-"
                             "2222-3333-4444-555555555555}";

// A registry of its own, holding one related product and its uninstall entry.
struct ProductRegistry {
    QTemporaryDir folder;
    platform::RegistryStore registry{folder.filePath("registry.sqlite3")};

    void relate() {
        registry.setValue("SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" +
                              QString::fromUtf16(productUpgradeCode),
                          "{11111111-2222-3333-4444-555555555555}", RegistryValue{});
    }
    void entry(const QString& version, const QString& location,
               RegistryView view = RegistryView::Native) {
        registry.setValue(uninstallKey, "DisplayVersion", {RegistryType::String, version, 0}, view);
        registry.setValue(uninstallKey, "InstallLocation", {RegistryType::String, location, 0},
                          view);
        registry.setValue(uninstallKey, "ExecutableName", {RegistryType::String, "Lumo ", 0}, view);
        registry.setValue(uninstallKey, "UninstallString",
                          {RegistryType::String, location + "/uninstall", 0}, view);
    }
};

TEST(InstalledProductDetection, FindsTheFirstRelatedProductAndJudgesIt) {
    QTemporaryDir product;
    struct Case {
        const char* name;
        QString version;
        bool marker;
        RegistryView view;
        bool usable;
    };
    const Case cases[] = {
        {"older product, no marker needed", "4.2.0", false, RegistryView::Native, true},
        {"threshold version is older", "4.900.0", false, RegistryView::Native, true},
        {"current product without marker", "5.10.3", false, RegistryView::Native, false},
        {"current product with marker", "5.10.3", true, RegistryView::Native, true},
        {"entry in the 32-bit view only", "5.10.3", true, RegistryView::Bit32, true},
    };
    for (const Case& test : cases) {
        ProductRegistry registry;
        registry.relate();
        registry.entry(test.version, product.path(), test.view);
        QFile::remove(product.filePath("lumpkg.registry"));
        if (test.marker)
            test::writeFile(product.filePath("lumpkg.registry"), "{}");
        RegistryProductFinder finder(registry.registry);
        const std::optional<InstalledProduct> found = finder.findInstalledProduct();
        ASSERT_TRUE(found) << test.name;
        EXPECT_EQ(found->version, test.version) << test.name;
        EXPECT_EQ(found->executableName, "Lumo") << test.name; // the trailing blank is dropped
        EXPECT_EQ(found->modifyPath, "") << test.name;
        EXPECT_EQ(finder.isUsableInstallation(*found), test.usable) << test.name;
    }
}

TEST(InstalledProductDetection, ExpandsLocationsAndReportsMissingEntries) {
    ProductRegistry registry;
    registry.relate();
    RegistryProductFinder finder(registry.registry);
    {
        const test::LogCapture log;
        EXPECT_FALSE(finder.findInstalledProduct());
        EXPECT_TRUE(log.contains("Product code found, but key cannot be found in registry"));
    }
    qputenv("LUMO_TEST_PROGRAMS", "/opt/programs");
    registry.registry.setValue(uninstallKey, "InstallLocation",
                               {RegistryType::ExpandableString, "%LUMO_TEST_PROGRAMS%/Lumo", 0});
    registry.registry.setValue(uninstallKey, "DisplayVersion", {RegistryType::Dword, {}, 5});
    const std::optional<InstalledProduct> found = finder.findInstalledProduct();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->installLocation, "/opt/programs/Lumo");
    EXPECT_EQ(found->version, ""); // not a string
    EXPECT_FALSE(finder.isUsableInstallation(*found));

    ProductRegistry empty;
    const test::LogCapture log;
    EXPECT_FALSE(RegistryProductFinder(empty.registry).findInstalledProduct());
    EXPECT_TRUE(log.lines().isEmpty());
}

struct CheckRunner : ProgramRunner {
    std::optional<CapturedRun> answer;
    QString command;
    bool runAsCurrentUser(const QString&) override { return false; }
    bool runProgram(const QString&, const QString&) override { return false; }
    std::optional<CapturedRun>
    runAndCapture(const QString& line, const QString&,
                  const std::function<void(const QByteArray&)>&) override {
        command = line;
        return answer;
    }
    bool stopProcesses(const QString&) override { return false; }
};

TEST(RepairModeQuery, OnlyTheExactWordFullAsksForACompleteRepair) {
    const std::pair<std::optional<CapturedRun>, RepairMode> cases[] = {
        {CapturedRun{"RepairMode: Regular\n", 0}, RepairMode::Regular},
        {CapturedRun{"x\nRepairMode: Full\n", 0}, RepairMode::Complete},
        {CapturedRun{"RepairMode: full\n", 0}, RepairMode::Regular},
        {CapturedRun{"RepairMode: Regular\n", 3}, RepairMode::Regular},
        {CapturedRun{"", 0}, RepairMode::Complete},
        {std::nullopt, RepairMode::Complete},
    };
    for (const auto& [answer, expected] : cases) {
        CheckRunner runner;
        runner.answer = answer;
        int percent = 0;
        std::mutex lock;
        EXPECT_EQ(PackageManagerRepairQuery(runner).queryRepairMode("/opt/Lumo", percent, lock),
                  expected);
        EXPECT_EQ(runner.command, "\"/opt/Lumo/lumpkg/lumpkg\" check");
    }
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

TEST(SystemProgramRunner, OpensAProductWhosePathHasBlanks) {
    QTemporaryDir folder;
    const QString product = folder.filePath("Velmora Lumo Software/Lumo");
    ASSERT_TRUE(
        test::writeFile(product, "#!/bin/sh\necho started > \"$(dirname \"$0\")/opened\"\n"));
    QFile::setPermissions(product, QFile::permissions(product) | QFile::ExeOwner);
    SystemProgramRunner runner;
    ASSERT_TRUE(runner.runAsCurrentUser(product));
    const QString marker = folder.filePath("Velmora Lumo Software/opened");
    for (int wait = 0; wait < 200 && !QFile::exists(marker); ++wait)
        QThread::msleep(25);
    EXPECT_EQ(test::contentOf(marker), "started\n");
}

} // namespace
} // namespace lumo
