#include "controller/installation_steps.h"
#include "controller/installed_product_detection.h"
#include "controller/regular_repair.h"
#include "controller/repair_mode_query.h"
#include "controller/system_program_runner.h"
#include "core/folders.h"
#include "core/repository_url.h"
#include "platform/registry_store.h"
#include "repository/repository_validation.h"
#include "tests/controller/scripted_doubles.h"
#include "tests/support/built_tools.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/test_signing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

const QString productCode = "{AAAAAAAA-2222-3333-4444-555555555555}";

// The current product installed on this machine root by this build's package manager from a
// sample repository, and recorded in the registry with lumo-reg, as its own installer would.
struct InstalledSuite {
    QTemporaryDir machine;
    QString repository = machine.filePath("repository");
    QString product = machine.filePath("Velmora Lumo/Suite");
    QString packagesUrl = QUrl::fromLocalFile(repository).toString() + "/packages/";

    void install() {
        ASSERT_EQ(runBuiltTool("lumo-repo", {"sample", repository}).exitCode, 0);
        // The package manager checks the sample's signed index against the machine's keys.
        ASSERT_TRUE(trustKeyFile(systemRootForTests(), repository + ".pub"));
        const QString folderOptions = "--installdir=" + product;
        for (const QStringList& command :
             {QStringList{"init"}, QStringList{"set-config", "RepositoryUrl", packagesUrl},
              QStringList{"update"}, QStringList{"install", "lumo-installer"}}) {
            const ToolRun run = runBuiltTool("lumpkg", QStringList{folderOptions} + command);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
        QDir().mkpath(product + "/lumpkg");
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(LUMO_BIN_DIR "/lumpkg"), product + "/lumpkg/lumpkg"));

        const QString upgradeCodes = "HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" +
                                     QString::fromUtf16(productUpgradeCode);
        const QString entry =
            "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
        for (const QStringList& command :
             {QStringList{"add", upgradeCodes, "/v", productCode},
              QStringList{"add", entry, "/v", "DisplayVersion", "/d", "5.1.0"},
              QStringList{"add", entry, "/v", "InstallLocation", "/t", "REG_EXPAND_SZ", "/d",
                          product + ' '},
              QStringList{"add", entry, "/v", "UninstallString", "/d", product + "/uninstall"}}) {
            const ToolRun run = runBuiltTool("lumo-reg", command);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
    }
};

// The user asks the installer to repair or uninstall that product; everything but the window is
// real.
struct RepairRun {
    Journal journal;
    ScriptedWindow window{journal};
    ScriptedServices script{journal};
    SystemProgramRunner programs;
    platform::RegistryStore registry;
    RegistryProductFinder products{registry};
    PackageManagerRepairQuery repairModes{programs};
    TcpRepositoryValidator validator;
    InstallationSteps steps{programs, validator, 1ms};
    std::unique_ptr<Controller> controller;
    std::optional<QCoro::Task<>> flow;

    bool run(const QString& repository, bool noDefaultRepo, int installedPageChoice = 1) {
        MetaData metaData;
        metaData.bootstrapUri = QUrl(repository + "bootstrap/lumpkg.zip");
        metaData.bootstrapSha2Uri = QUrl(repository + "bootstrap/lumpkg.zip.sha2");
        metaData.packagesUri = QUrl(repository + "packages/");
        script.metaDataLists = {{metaData}};
        window.answers["showLanguagePage"] = 0;
        window.answers["showAlreadyInstalledPage"] = installedPageChoice;
        const ControllerServices scripted = script.services();
        controller = std::make_unique<Controller>(
            window,
            ControllerServices{scripted.repositoryValidator, scripted.makeMetaDataSource,
                               scripted.payload, products, repairModes, programs, scripted.consent,
                               steps, scripted.now, scripted.quitApplication,
                               scripted.openLogsFolder},
            QStringList{repository}, QString(), noDefaultRepo);
        flow.emplace(controller->process(std::nullopt, std::nullopt));
        QElapsedTimer watchdog;
        watchdog.start();
        while (controller->isRunning() || !window.isClosed()) {
            if (watchdog.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

// What the stand-in main installer recorded when it started; it runs on after the start.
QJsonObject launchRecord() {
    QFile file(packagesDir() + "/launches.jsonl");
    for (int wait = 0; wait < 200 && file.size() == 0; ++wait)
        QThread::msleep(25);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll().split('\n').first()).object();
}

TEST(RepairEndToEnd, IntactProductIsRepairedWithItsOwnPackageManager) {
    InstalledSuite suite;
    ASSERT_NO_FATAL_FAILURE(suite.install());
    const QString repository = QUrl::fromLocalFile(suite.repository).toString() + '/';
    for (const bool noDefaultRepo : {false, true}) {
        RepairRun repair;
        const LogCapture log;
        ASSERT_TRUE(repair.run(repository, noDefaultRepo)) << log.text().toStdString();
        EXPECT_TRUE(log.contains("User selected repair, required type: regular"));
        EXPECT_TRUE(log.contains("Started the Main Installer: Regular repair"));
        EXPECT_FALSE(log.contains("Initial installer version: 1.22.16")); // no bootstrap stage

        const QJsonObject launch = launchRecord();
        EXPECT_EQ(launch.value("argv").toArray(),
                  (QJsonArray{"--action=repair", "--locale=en_US", "--repair=regular",
                              "--installdir=" + suite.product}))
            << log.text().toStdString();
        EXPECT_TRUE(launch.value("path").toString().startsWith(packagesDir() + ':'));

        // The packages folder was filled from the product's own repositories.
        const ToolRun configuration = runBuiltTool(
            "lumpkg", {"--installdir=" + packagesDir(), "get-config", "RepositoryUrl"});
        const QString expected = noDefaultRepo
                                     ? suite.packagesUrl
                                     : suite.packagesUrl + ' ' + regularRepairDefaultRepository();
        EXPECT_EQ(configuration.output.trimmed(), "RepositoryUrl: " + expected) << noDefaultRepo;
    }
}

TEST(RepairEndToEnd, DamagedProductIsRepairedCompletely) {
    InstalledSuite suite;
    ASSERT_NO_FATAL_FAILURE(suite.install());
    ASSERT_TRUE(writeFile(suite.product + "/lumo-installer", "#!/bin/sh\nexit 9\n"));
    const QString repository = QUrl::fromLocalFile(suite.repository).toString() + '/';
    RepairRun repair;
    const LogCapture log;
    ASSERT_TRUE(repair.run(repository, true)) << log.text().toStdString();
    EXPECT_TRUE(log.contains("User selected repair, required type: full"));
    EXPECT_TRUE(log.contains("Initial installer version: 1.22.16")); // the bootstrap way
    const QJsonObject launch = launchRecord();
    EXPECT_EQ(launch.value("argv").toArray(),
              (QJsonArray{"--action=repair", "--locale=en_US", "--repair=complete",
                          "--installdir=" + suite.product}))
        << log.text().toStdString();
    EXPECT_TRUE(launch.value("path").toString().startsWith(managerDir() + ':'));
}

TEST(UninstallEndToEnd, UninstallerInAFolderWithBlanksStartsThere) {
    QTemporaryDir machine;
    const QString product = machine.filePath("Velmora/Velmora Lumo Software");
    const QString record = machine.filePath("uninstall-record");
    ASSERT_TRUE(QDir().mkpath(product));
    ASSERT_TRUE(writeFile(product + "/lumpkg.registry", "{}"));
    ASSERT_TRUE(writeFile(product + "/uninstall", "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" +
                                                      record.toUtf8() + ".part'\nmv '" +
                                                      record.toUtf8() + ".part' '" +
                                                      record.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(product + "/uninstall",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString entry =
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
    const QString upgradeCodes = "HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" +
                                 QString::fromUtf16(productUpgradeCode);
    for (const QStringList& command :
         {QStringList{"add", upgradeCodes, "/v", productCode},
          QStringList{"add", entry, "/v", "DisplayVersion", "/d", "5.1.0"},
          QStringList{"add", entry, "/v", "InstallLocation", "/d", product}}) {
        const ToolRun run = runBuiltTool("lumo-reg", command);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    // As its own installer writes it, and as a hand-made entry might.
    for (const QString& uninstallString :
         {'"' + product + "/uninstall\" --keep-settings", product + "/uninstall --keep-settings"}) {
        SCOPED_TRACE(uninstallString.toStdString());
        QFile::remove(record);
        const ToolRun set = runBuiltTool(
            "lumo-reg", {"add", entry, "/v", "UninstallString", "/d", uninstallString});
        ASSERT_EQ(set.exitCode, 0) << set.output.toStdString();

        RepairRun uninstall;
        const LogCapture log;
        ASSERT_TRUE(uninstall.run("https://a.example/repo/", true, 2)) << log.text().toStdString();
        EXPECT_FALSE(log.contains("Unable to execute")) << log.text().toStdString();
        QFile file(record);
        for (int wait = 0; wait < 200 && !file.exists(); ++wait)
            QThread::msleep(25);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.text().toStdString();
        EXPECT_EQ(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts),
                  (QStringList{product, "--keep-settings", "--locale=en_US"}));
    }
}

} // namespace
} // namespace lumo::test
