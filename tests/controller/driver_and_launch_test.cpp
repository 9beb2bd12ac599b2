#include "controller/installation_steps.h"
#include "controller/main_installer_launch.h"
#include "controller/package_manager_driver.h"
#include "controller/regular_repair.h"
#include "core/folders.h"
#include "core/single_instance_mutex.h"
#include "tests/support/log_capture.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace lumo {
namespace {

// Answers each command by its last word with a scripted exit code and output.
struct RecordingRunner : ProgramRunner {
    QStringList commands;
    std::map<QString, std::pair<int, QByteArray>> answers; // last word -> (exit code, output)
    bool starts = true;
    bool captures = true; // whether console programs start at all
    QString pathAtStart;
    std::optional<bool> lockFreeAtStart;
    std::function<void(const QString&)> onCommand; // sees each console command as it runs

    bool runAsCurrentUser(const QString& command) override {
        commands.append(command);
        return starts;
    }
    bool runProgram(const QString& command, const QString& workingFolder) override {
        commands.append(command + " @" + workingFolder);
        pathAtStart = qEnvironmentVariable("PATH");
        SingleInstanceMutex other{QString::fromUtf16(instanceLockName)};
        lockFreeAtStart = other.tryLock();
        return starts;
    }
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString&,
                  const std::function<void(const QByteArray&)>& onOutput) override {
        commands.append(command);
        if (onCommand)
            onCommand(command);
        if (!captures)
            return std::nullopt;
        const auto answer = answers.find(command.section(u' ', -1));
        const auto [code, output] =
            answer == answers.end() ? std::pair<int, QByteArray>{0, {}} : answer->second;
        // Output arrives in two pieces, each call with everything so far.
        if (!output.isEmpty()) {
            onOutput(output.left(output.size() / 2));
            onOutput(output);
        }
        return CapturedRun{QString::fromUtf8(output), code};
    }
    bool stopProcesses(const QString&) override { return false; }
};

TEST(ParseProgress, LargestWholePercentOfJsonLinesWins) {
    struct Case {
        QByteArray output;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"{\"data\":{\"percents\":10}}\nnot json\n{\"data\":{\"percents\":55.9}}", 0, 55},
        {"{\"data\":{\"percents\":\"70\"}}", 0, 0},
        {"{\"data\":{\"percents\":30}}", 55, 55},
        {"{\"data\":{\"percents\":-5}}\n{\"data\":[1]}\n{\"percents\":9}", 0, 0},
        {"{\"data\":{\"percents\":120}}", 0, 120},
        {"{\"data\":{\"percents\":1e300}}", 3, 3},
        {"{\"data\":{\"percents\":42}}", 0, 42}, // unterminated last line counts
    };
    for (const Case& test : cases) {
        int percent = test.start;
        std::mutex lock;
        parseProgress(test.output, percent, lock);
        EXPECT_EQ(percent, test.expected) << test.output.constData();
    }
}

TEST(InstallInstallerPackage, RunsTheStepsInOrderAndStopsAtTheFirstFailure) {
    const QString manager = QStringLiteral("/m");
    const QString tool =
        "\"/m/lumpkg\" --installdir=\"/data/packages\" --tempdir=\"/data/packages/tmp\" ";
    int percent = 0;
    std::mutex lock;
    {
        RecordingRunner runner;
        runner.answers["--format=json"] = {
            0, "{\"data\":{\"percents\":40}}\n\n{\"data\":{\"percents\":100}}\n"};
        runner.answers["--version"] = {0, "  lumpkg 1.0.0\n"};
        const test::LogCapture log;
        EXPECT_TRUE(installInstallerPackage(runner, "https://a/p/ file:///b/p/", manager,
                                            "/data/packages", percent, lock));
        EXPECT_EQ(
            runner.commands,
            (QStringList{tool + "init", tool + "set-config RepositoryUrl https://a/p/ file:///b/p/",
                         tool + "update", "\"/m/lumpkg\" --version",
                         tool + "install lumo-installer --format=json"}));
        EXPECT_EQ(percent, 100);
        EXPECT_TRUE(log.contains("Package manager version: lumpkg 1.0.0"));
    }
    {
        RecordingRunner runner;
        runner.answers["init"] = {1, "first\n\n\nsecond\n"};
        const test::LogCapture log;
        EXPECT_FALSE(installInstallerPackage(runner, "https://a/p/", manager, "/data/packages",
                                             percent, lock));
        EXPECT_EQ(runner.commands, (QStringList{tool + "init", "\"/m/lumpkg\" --version"}));
        EXPECT_EQ(log.text().count("Package manager failed:"), 1);
        EXPECT_TRUE(log.text().contains("Package manager failed:\n  " + tool +
                                        "init\n  code: 1\n  out:\nfirst\nsecond\n"))
            << log.text().toStdString();
    }
}

// The reinstallation of a regular repair, every repository of the product taken as it is.
bool installForRegularRepair(const RegularRepairSource& source) {
    const std::optional<QStringList> configured = readProductRepositories(source);
    return configured &&
           reinstallForRegularRepair(source, repositoriesForRegularRepair(*configured, source));
}

TEST(LaunchMainInstaller, CommandLinesPathAndLock) {
    struct Case {
        const char* name;
        std::optional<InstallOptions> options;
        std::optional<QString> quietParamsPath;
        QString action;
        QString extra;
        QString expectedTail;
    };
    const Case cases[] = {
        {"interactive", std::nullopt, std::nullopt, "install", "",
         " --action=install --locale=de_DE"},
        {"quiet", defaultInstallOptions(), std::nullopt, "install", "",
         " --action=install --locale=de_DE --quiet"},
        {"quiet parameters", defaultInstallOptions(), QString("/tmp/p.json"), "install", "",
         " --action=install --locale=de_DE --quiet-params=\"/tmp/p.json\""},
        {"unreadable parameters are not quiet", std::nullopt, QString("/tmp/p.json"), "install", "",
         " --action=install --locale=de_DE"},
        {"complete repair", defaultInstallOptions(), std::nullopt, "repair",
         "--repair=complete --installdir=\"/opt/Lumo\"",
         " --action=repair --locale=de_DE --quiet --repair=complete --installdir=\"/opt/Lumo\""},
    };
    const QByteArray pathBefore = qgetenv("PATH");
    for (const Case& test : cases) {
        RecordingRunner runner;
        SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
        ASSERT_TRUE(lock.tryLock());
        EXPECT_TRUE(launchMainInstaller(runner, "/m", test.action, "de_DE", test.extra, lock,
                                        test.options, test.quietParamsPath));
        ASSERT_EQ(runner.commands.size(), 1);
        EXPECT_EQ(runner.commands.first(),
                  '"' + mainInstallerPath() + '"' + test.expectedTail + " @" + packagesDir())
            << test.name;
        EXPECT_EQ(runner.pathAtStart, "/m:" + QString::fromLocal8Bit(pathBefore));
        EXPECT_EQ(runner.lockFreeAtStart, std::optional(true));
        EXPECT_EQ(qgetenv("PATH"), pathBefore);
    }
    RecordingRunner failing;
    failing.starts = false;
    SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
    const test::LogCapture log;
    EXPECT_FALSE(launchMainInstaller(failing, "/m", "install", "en_US", "", lock, std::nullopt,
                                     std::nullopt));
    EXPECT_TRUE(log.contains("Failed to start the Main Installer"));
}

TEST(LaunchMainInstaller, UnsetPathGivesOnlyTheFolderAndStaysUnset) {
    const QByteArray pathBefore = qgetenv("PATH");
    qunsetenv("PATH");
    RecordingRunner runner;
    SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
    const bool started =
        launchMainInstaller(runner, "/m", "install", "en_US", "", lock, std::nullopt, std::nullopt);
    const bool unsetAfterwards = !qEnvironmentVariableIsSet("PATH");
    qputenv("PATH", pathBefore);
    EXPECT_TRUE(started);
    EXPECT_EQ(runner.pathAtStart, "/m");
    EXPECT_TRUE(unsetAfterwards);
}

TEST(InstallInstallerPackage, SignedIndexDigestsGoWithTheUpdate) {
    RecordingRunner runner;
    int percent = 0;
    std::mutex lock;
    const QString a(64, u'a');
    const QString b(64, u'b');
    EXPECT_TRUE(installInstallerPackage(runner, "https://r/p/", "/m", "/p", percent, lock, {a, b}));
    QStringList steps; // the command's words after the folder options ("--version" has none)
    for (const QString& command : runner.commands)
        steps.append(command.section(u' ', 3, 4));
    EXPECT_EQ(steps,
              (QStringList{"init", "set-config RepositoryUrl",
                           "update --index-sha256=" + a + ',' + b, "", "install lumo-installer"}));

    MetaData signedOne;
    signedOne.index = FileDigest{10, a};
    MetaData sameIndex = signedOne;
    MetaData otherIndex;
    otherIndex.index = FileDigest{10, b};
    const MetaData unsignedFolder;
    EXPECT_EQ(pinnedIndexDigests({signedOne, sameIndex, otherIndex}), (QStringList{a, b}));
    EXPECT_EQ(pinnedIndexDigests({signedOne, unsignedFolder}), QStringList());
    EXPECT_EQ(pinnedIndexDigests({}), QStringList());
}

TEST(InstallInstallerPackage, CredentialsStayOffCommandLinesAndOutOfTheLog) {
    RecordingRunner runner;
    QByteArray handedOver;
    QFile::Permissions handedOverPermissions;
    QString valuesFile;
    runner.onCommand = [&](const QString& command) {
        static const QRegularExpression option(R"re(--values-file="([^"]+)")re");
        const QRegularExpressionMatch match = option.match(command);
        if (!match.hasMatch())
            return;
        valuesFile = match.captured(1);
        QFile file(valuesFile);
        if (file.open(QIODevice::ReadOnly))
            handedOver = file.readAll();
        handedOverPermissions = file.permissions();
    };
    runner.answers["update"] = {1, "cannot reach https://user:secret@a.example/p/index.json\n"};
    int percent = 0;
    std::mutex lock;
    const test::LogCapture log;
    EXPECT_FALSE(installInstallerPackage(runner,
                                         "https://user:secret@a.example/p/ http://127.0.0.1:8/q/",
                                         "/m", "/p", percent, lock));
    EXPECT_FALSE(runner.commands.join(u'\n').contains("secret"))
        << runner.commands.join(u'\n').toStdString();
    ASSERT_TRUE(valuesFile.startsWith(workDir() + '/')) << valuesFile.toStdString();
    EXPECT_EQ(handedOver, "https://user:secret@a.example/p/\nhttp://127.0.0.1:8/q/\n");
    EXPECT_EQ(handedOverPermissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOwner),
              QFile::Permissions());
    EXPECT_FALSE(QFile::exists(valuesFile));
    EXPECT_TRUE(log.text().contains("cannot reach https://****:****@a.example/p/index.json"))
        << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("secret"));
}

const QString productFolder = "/opt/Velmora Lumo";
const QString productTool = "\"/opt/Velmora Lumo/lumpkg/lumpkg\"";

QByteArray configurationAnswer(const QByteArray& key, const QByteArray& values) {
    return "{\"data\":{\"first\":\"" + key + "\",\"second\":" + values + "}}";
}

TEST(RegularRepair, ReinstallsWithTheProductsOwnToolAndRepositories) {
    const QString fallback = regularRepairDefaultRepository();
    struct Case {
        const char* name;
        std::optional<QByteArray> answer; // nothing: the tool does not start
        bool noDefaultRepo;
        std::optional<QString> repositories; // handed to set-config; nothing: no installation
    };
    const Case cases[] = {
        {"two listed", configurationAnswer("RepositoryUrl", R"(["https://a/p/","file:///b/"])"),
         false, "https://a/p/ file:///b/ " + fallback},
        {"two listed, only those wanted",
         configurationAnswer("RepositoryUrl", R"(["https://a/p/","file:///b/"])"), true,
         "https://a/p/ file:///b/"},
        {"vendor's repository already listed",
         configurationAnswer("RepositoryUrl", "[\"" + fallback.toUtf8() + "\",\"https://a/\"]"),
         false, fallback + " https://a/"},
        {"another key: this run's repositories", configurationAnswer("Proxy", R"(["x"])"), false,
         "https://loaded.example/packages/"},
        {"empty list: this run's repositories", configurationAnswer("RepositoryUrl", "[]"), false,
         "https://loaded.example/packages/"},
        {"not JSON", QByteArray("Traceback: no config\n"), false, std::nullopt},
        {"values not texts", configurationAnswer("RepositoryUrl", "[1,2]"), false, std::nullopt},
        {"no data member", QByteArray(R"({"first":"RepositoryUrl"})"), false, std::nullopt},
        {"tool does not start", std::nullopt, false, std::nullopt},
    };
    for (const Case& test : cases) {
        RecordingRunner runner;
        runner.captures = test.answer.has_value();
        // The runner answers by the last blank-separated word of get-config's command line.
        runner.answers["Lumo\""] = {0, test.answer.value_or("")};
        int percent = 0;
        std::mutex lock;
        const test::LogCapture log;
        EXPECT_EQ(
            installForRegularRepair({runner, productFolder, "https://loaded.example/packages/",
                                     test.noDefaultRepo, percent, lock}),
            test.repositories.has_value())
            << test.name;
        ASSERT_FALSE(runner.commands.isEmpty()) << test.name;
        EXPECT_EQ(runner.commands.first(),
                  productTool + " get-config RepositoryUrl --format=json --installdir=\"" +
                      productFolder + "\"")
            << test.name;
        const QStringList setConfig = runner.commands.filter(" set-config RepositoryUrl ");
        if (!test.repositories) {
            EXPECT_TRUE(setConfig.isEmpty()) << test.name;
            continue;
        }
        ASSERT_EQ(setConfig.size(), 1) << test.name;
        EXPECT_EQ(setConfig.first(), productTool + " --installdir=\"" + packagesDir() +
                                         "\" --tempdir=\"" + packagesDir() +
                                         "/tmp\" set-config RepositoryUrl " + *test.repositories)
            << test.name;
        EXPECT_TRUE(
            runner.commands.last().startsWith(productTool + " --installdir=\"" + packagesDir()) &&
            runner.commands.last().endsWith(" install lumo-installer --format=json"))
            << test.name;
    }
}

TEST(RegularRepair, StartsTheMainInstallerWithTheProductFolderAndPackagesOnPath) {
    const QByteArray pathBefore = qgetenv("PATH");
    RecordingRunner runner;
    SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
    ASSERT_TRUE(lock.tryLock());
    {
        const test::LogCapture log;
        EXPECT_TRUE(
            launchRegularRepair(runner, productFolder, "de_DE", lock, std::nullopt, std::nullopt));
        EXPECT_TRUE(log.contains("Started the Main Installer: Regular repair"));
    }
    ASSERT_EQ(runner.commands.size(), 1);
    EXPECT_EQ(runner.commands.first(), '"' + mainInstallerPath() +
                                           "\" --action=repair --locale=de_DE --repair=regular "
                                           "--installdir=\"/opt/Velmora Lumo\" @" +
                                           packagesDir());
    EXPECT_EQ(runner.pathAtStart, packagesDir() + ':' + QString::fromLocal8Bit(pathBefore));
    EXPECT_EQ(qgetenv("PATH"), pathBefore);

    RecordingRunner failing;
    failing.starts = false;
    const test::LogCapture log;
    EXPECT_FALSE(
        launchRegularRepair(failing, productFolder, "de_DE", lock, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.contains("Failed to start the Main Installer for regular repair"));
}

} // namespace
} // namespace lumo
