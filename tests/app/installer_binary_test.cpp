#include "core/repository_url.h"
#include "platform/exclusive_file_lock.h"
#include "tests/app/installer_run.h"
#include "tests/support/built_tools.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_files.h"
#include "tests/support/test_repository.h"
#include "tests/support/test_signing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString& installer = lumo::test::installerProgram;

// Sanitizers slow every start and end of a process several times over.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

using Outcome = lumo::test::InstallerOutcome;
using lumo::test::onlyLogFile;

Outcome runInstaller(const QString& root, const QStringList& arguments,
                     const QStringList& environmentChanges = {},
                     const QStringList& removedVariables = {}) {
    return lumo::test::runInstallerProgram(root, arguments, environmentChanges, removedVariables);
}

// The message part of every log line, without the time stamp.
QStringList messages(const QString& log) {
    QStringList result;
    for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts))
        result.append(line.section(u' ', 1));
    return result;
}

// A ready repository from this build's package manager and the stand-in main installer, signed
// with a key made beside it.
QString sampleRepository(const QString& folder) {
    QProcess sample;
    sample.start(QStringLiteral(LUMO_BIN_DIR "/lumo-repo"), {"sample", folder});
    sample.waitForFinished(60000);
    EXPECT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    return folder;
}

// The machine root's operator trusts the sample repository's key.
void trustSample(const QString& repository, const QString& root) {
    EXPECT_TRUE(lumo::test::trustKeyFile(root, repository + ".pub"));
}

// The launches the stand-in main installer recorded below this machine root. It runs on after
// the installer has ended, so its record may take a moment.
QList<QJsonObject> launchesOf(const QString& root) {
    QFile file(root + "/var/opt/Velmora/Lumo5 Initial Installer/packages/launches.jsonl");
    for (int wait = 0; wait < 200 && file.size() == 0; ++wait)
        QThread::msleep(25);
    QList<QJsonObject> launches;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                launches.append(QJsonDocument::fromJson(line).object());
    return launches;
}

bool lockIsFree(const QString& root) {
    lumo::platform::ExclusiveFileLock lock(root + "/run/velmora/Lumo-Installer-Instance.lock");
    return lock.tryLock() == lumo::platform::ExclusiveFileLock::Result::Acquired;
}

TEST(InstallerBinary, QuietRunWithoutRepositoriesEndsByItselfWithZero) {
    QTemporaryDir root;
    const Outcome outcome = runInstaller(root.path(), {"--quiet", "--no-default-repo"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    const QStringList lines = messages(outcome.log);
    const QStringList expected = {
        "Initial Installer quiet mode enabled with default params",
        "\"no-default-repo\" ignored. No repos provided.",
        "Setting locale from json file: en_US.",
        "Failed to read and parse installer embedded payload",
        "Invalid repositories provided, or no internet connection.",
    };
    qsizetype next = 0;
    for (const QString& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;
    EXPECT_EQ(next, expected.size()) << outcome.log.toStdString();
    EXPECT_FALSE(lines.contains("User cancelled installation."));
    EXPECT_TRUE(
        QDir(root.path() + "/var/opt/Velmora/Lumo5 Initial Installer/Privacy Policy").exists());
    EXPECT_TRUE(lockIsFree(root.path()));
}

TEST(InstallerBinary, LogLevelVariableChoosesWhatIsWritten) {
    struct Case {
        const char* value;
        bool requestedLine;
        bool debugLines;
        bool infoLines;
    };
    const Case cases[] = {
        {"0", true, true, true}, {"abc", false, false, true}, {"3", true, false, false}};
    for (const Case& test : cases) {
        QTemporaryDir root;
        const QString repository = sampleRepository(root.filePath("repository"));
        trustSample(repository, root.path());
        const Outcome outcome =
            runInstaller(root.path(), {"--quiet", "--no-default-repo", "--repo=" + repository},
                         {QStringLiteral("LUMO5_INSTALLER_LOGS_LEVEL=") + test.value});
        ASSERT_EQ(outcome.exitCode, 0) << test.value;
        const QStringList lines = messages(outcome.log);
        const QString clamped = QString::fromLatin1(test.value);
        EXPECT_EQ(lines.contains("Requested logs level: " + clamped), test.requestedLine)
            << test.value;
        EXPECT_EQ(lines.contains("all URLs valid"), test.debugLines) << test.value;
        EXPECT_EQ(lines.contains("Setting locale from json file: en_US."), test.infoLines)
            << test.value;
        EXPECT_EQ(lines.contains("Started the Main Installer"), test.infoLines) << test.value;
        EXPECT_EQ(launchesOf(root.path()).size(), 1) << test.value;
    }
}

TEST(InstallerBinary, QuietParametersFileChoosesLanguageAndIsLogged) {
    QTemporaryDir root;
    QFile parameters(root.filePath("params.json"));
    ASSERT_TRUE(parameters.open(QIODevice::WriteOnly));
    parameters.write(R"({"share-usage-data": true, "language": "de_DE"})");
    parameters.close();
    const QString repository = sampleRepository(root.filePath("repository"));
    trustSample(repository, root.path());
    const Outcome outcome =
        runInstaller(root.path(), {"--quiet-params=\"" + parameters.fileName() + u'"',
                                   "--no-default-repo", "--repo=" + repository});
    ASSERT_EQ(outcome.exitCode, 0);
    const QStringList lines = messages(outcome.log);
    EXPECT_TRUE(lines.contains(
        "Initial Installer to use params from JSON file: share usage data: true, desktop "
        "shortcut: true, start menu shortcut: true, language: de_DE, install directory: "
        "/opt/Velmora/Velmora Lumo Software"))
        << outcome.log.toStdString();
    EXPECT_TRUE(lines.contains("Setting locale from json file: de_DE."));
    const QList<QJsonObject> launches = launchesOf(root.path());
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches.first().value("argv").toArray(),
              (QJsonArray{"--action=install", "--locale=de_DE",
                          "--quiet-params=" + parameters.fileName()}));
}

TEST(InstallerBinary, PlainHttpRepositoryIsRefusedAndTheQuietRunStillEnds) {
    QTemporaryDir root;
    const Outcome outcome = runInstaller(
        root.path(), {"--quiet", "--no-default-repo", "--repo=http://user:secret@127.0.0.1:9/r"},
        {"LUMO5_INSTALLER_LOGS_LEVEL=0"});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(messages(outcome.log).contains("Checking http://****:****@127.0.0.1/r/"))
        << outcome.log.toStdString();
    EXPECT_FALSE(outcome.log.contains("secret"));
    EXPECT_FALSE(outcome.log.contains("Invalid repositories provided"));
}

TEST(InstallerBinary, RootThatCannotHoldTheFoldersExitsMinusOne) {
    QTemporaryDir folder;
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Outcome outcome = runInstaller(blocker.fileName() + "/root", {"--quiet"});
    EXPECT_EQ(outcome.exitCode, 255); // -1 as a process status
    EXPECT_TRUE(outcome.standardError.contains("Failed to initialize temp directories\n"))
        << outcome.standardError.toStdString();
}

TEST(InstallerBinary, SecondInstanceLogsAndEndsWithZero) {
    QTemporaryDir root;
    lumo::platform::ExclusiveFileLock firstInstance(root.path() +
                                                    "/run/velmora/Lumo-Installer-Instance.lock");
    ASSERT_EQ(firstInstance.tryLock(), lumo::platform::ExclusiveFileLock::Result::Acquired);
    const Outcome outcome = runInstaller(root.path(), {"--quiet"});
    EXPECT_EQ(outcome.exitCode, 0);
    const QStringList lines = messages(outcome.log);
    EXPECT_TRUE(lines.contains("Another installer instance is already running."));
    EXPECT_FALSE(lines.contains("Invalid repositories provided, or no internet connection."));
}

TEST(InstallerBinary, InteractiveRunWithoutDisplayExitsMinusOneWithAMessage) {
    QTemporaryDir root;
    const Outcome outcome =
        runInstaller(root.path(), {}, {}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_TRUE(outcome.standardError.contains("No display is available"))
        << outcome.standardError.toStdString();
}

} // namespace

namespace {

TEST(InstallerBinary, WithoutRootOnTheRealMachineItAsksForAdministratorRights) {
    if (QStandardPaths::findExecutable("runuser").isEmpty() || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and runuser to start the program as another user";
    if (QProcess::execute("runuser", {"-u", "nobody", "--", "test", "-x", installer}) != 0)
        GTEST_SKIP() << "the build folder is not reachable for another user";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LUMO_SYSTEM_ROOT");
    // No desktop (an SSH session): nothing to ask for a password on.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start("runuser", {"-u", "nobody", "--", installer, "--quiet"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 255);
    EXPECT_TRUE(process.readAllStandardError().contains(
        "The installer needs administrator rights: start it with sudo or pkexec."));
    EXPECT_FALSE(QDir("/var/opt/Velmora").exists());
}

// From a desktop, the installer starts itself again through pkexec with the user's session;
// a stand-in pkexec first on PATH records how it was asked and answers as the real one would.
TEST(InstallerBinary, WithoutRootOnADesktopItStartsItselfAgainThroughPkexec) {
    if (QStandardPaths::findExecutable("setpriv").isEmpty() || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and setpriv to start the program as another user";
    if (QProcess::execute("runuser", {"-u", "nobody", "--", "test", "-x", installer}) != 0)
        GTEST_SKIP() << "the build folder is not reachable for another user";
    QTemporaryDir work;
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0777), 0);
    const QString tools = work.filePath("tools");
    const QString home = work.filePath("home");
    ASSERT_TRUE(QDir().mkpath(tools));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const QString asked = work.filePath("asked");

    struct Case {
        const char* name;
        const char* answer; // the stand-in's exit code; none: no pkexec at all
        int exitCode;
        bool message;
    };
    const Case cases[] = {
        {"the password dialog dismissed", "126", 255, true},
        {"authentication failed", "127", 255, true},
        {"the elevated run's own result", "7", 7, false},
        {"no pkexec", nullptr, 255, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(tools + "/pkexec");
        QFile::remove(asked);
        if (test.answer) {
            ASSERT_TRUE(lumo::test::writeFile(
                tools + "/pkexec", "#!/bin/sh\nfor word in \"$@\"; do echo \"$word\"; done > " +
                                       asked.toUtf8() + "\nexit " + test.answer + "\n"));
            ASSERT_EQ(::chmod(QFile::encodeName(tools + "/pkexec").constData(), 0755), 0);
        }
        QProcess process;
        QProcessEnvironment environment;
        environment.insert("PATH", tools + ":/usr/bin:/bin");
        environment.insert("HOME", home);
        environment.insert("DISPLAY", ":99");
        environment.insert("XDG_RUNTIME_DIR", "/run/user/65534");
        environment.insert("LANGUAGE", "de");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                  installer, "--quiet", "--no-default-repo"});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), test.exitCode);
        EXPECT_EQ(process.readAllStandardError().contains("needs administrator rights"),
                  test.message);
        if (test.answer) {
            // The same file and arguments, with the display, the session and the language.
            EXPECT_EQ(lumo::test::contentOf(asked).split('\n'),
                      QByteArrayList({"/usr/bin/env", "DISPLAY=:99",
                                      "XDG_RUNTIME_DIR=/run/user/65534", "LANGUAGE=de",
                                      installer.toUtf8(), "--quiet", "--no-default-repo", ""}));
        }
        // Unprivileged, it wrote nothing, not even in the user's own folders.
        EXPECT_TRUE(
            QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

} // namespace

namespace {

// Starts an interactive run, lets it reach its first page and ends it as a closed terminal or
// a kill would; its log lines.
QStringList interruptedInteractiveRun(const QString& root, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMO_SYSTEM_ROOT", root);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LUMO5_INSTALLER_LOGS_LEVEL", "0");
    process.setProcessEnvironment(environment);
    process.start(installer, arguments); // interactive: waits on the language page
    EXPECT_TRUE(process.waitForStarted());
    // Once the repositories are checked the flow runs, and soon waits on its first page.
    for (int turn = 0; turn < 200 && !onlyLogFile(root).contains("all URLs valid"); ++turn)
        process.waitForFinished(50);
    EXPECT_EQ(process.state(), QProcess::Running)
        << onlyLogFile(root).toStdString() << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    return messages(onlyLogFile(root));
}

TEST(InstallerBinary, InterruptedRunCancelsTheFlowOnceAndFreesTheLock) {
    QTemporaryDir root;
    const QStringList lines = interruptedInteractiveRun(root.path(), {});
    EXPECT_EQ(lines.count("Quit."), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.count("User cancelled installation."), 1);
    EXPECT_TRUE(lockIsFree(root.path()));
}

TEST(InstallerBinary, ToolkitOptionsOnTheCommandLineAreIgnored) {
    // The toolkit would otherwise load this platform and stop when there is none.
    QTemporaryDir root;
    const QStringList lines = interruptedInteractiveRun(
        root.path(), {"-platform", "no-such-platform", "-reverse", "-style=no-such-style"});
    EXPECT_TRUE(lines.contains("all URLs valid")) << lines.join(u'\n').toStdString();
}

} // namespace

namespace {

// The real program against a folder repository and a plain http repository on this machine:
// a fresh quiet installation from start to the main installer.
TEST(InstallerBinary, QuietRunInstallsFromTheRepositoriesAndStartsTheMainInstaller) {
    QTemporaryDir served;
    sampleRepository(served.filePath("repo"));
    lumo::test::NginxFixture nginx(served.path());
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorString().toStdString();
    ASSERT_TRUE(lumo::test::trustTestCertificateAuthority());
    const QString httpsRepository = nginx.httpsUrl("/repo/");
    const QString httpRepository = nginx.httpUrl("/repo/");
    const QString folderUrl = QUrl::fromLocalFile(served.filePath("repo")).toString() + u'/';

    struct Case {
        const char* name;
        QStringList repositories; // the first one serves everything
        QStringList checks;       // what validation logs, in order
    };
    const Case cases[] = {
        {"https", {httpsRepository}, {"Checking " + lumo::maskedUrl(httpsRepository)}},
        {"file URL, then plain http on this machine",
         {folderUrl, httpRepository},
         {"Checking " + folderUrl, "Checking " + lumo::maskedUrl(httpRepository),
          "host=127.0.0.1 valid: resolves to localhost"}},
    };
    for (const Case& test : cases) {
        QTemporaryDir root;
        trustSample(served.filePath("repo"), root.path());
        QStringList arguments = {"--quiet", "--no-default-repo"};
        for (const QString& repository : test.repositories)
            arguments.append("--repo=" + repository);
        // A quiet run needs no display.
        const Outcome outcome =
            runInstaller(root.path(), arguments, {"LUMO5_INSTALLER_LOGS_LEVEL=0"},
                         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
        ASSERT_EQ(outcome.exitCode, 0) << test.name << outcome.standardError.toStdString();
        const QString first = test.repositories.first();
        const QStringList expected =
            test.checks + QStringList{
                              "all URLs valid",
                              "Retrieved version: 1.1.0",
                              "Using bootstrap package from repo: " + lumo::maskedUrl(first) +
                                  "bootstrap/lumpkg.zip",
                              "Package manager version: lumpkg 1.0.0",
                              "Initial installer version: 1.22.16",
                              "About to execute main installer",
                              "Started the Main Installer",
                          };
        EXPECT_TRUE(lumo::test::containsInOrder(messages(outcome.log), expected))
            << test.name << "\n"
            << outcome.log.toStdString();

        const QString work = root.path() + "/var/opt/Velmora/Lumo5 Initial Installer";
        const QList<QJsonObject> launches = launchesOf(root.path());
        ASSERT_EQ(launches.size(), 1) << test.name << outcome.log.toStdString();
        EXPECT_EQ(launches.first().value("argv").toArray(),
                  (QJsonArray{"--action=install", "--locale=en_US", "--quiet"}))
            << test.name;
        EXPECT_EQ(launches.first().value("cwd").toString(), work + "/packages") << test.name;
        EXPECT_TRUE(launches.first().value("path").toString().startsWith(work + "/manager:"))
            << test.name;
        EXPECT_TRUE(lockIsFree(root.path())) << test.name;
    }
    // Over HTTPS, the installer and its package manager fetched the bootstrap and the package.
    const QString access = nginx.accessLog();
    EXPECT_TRUE(access.contains("/repo/bootstrap/lumpkg.zip")) << access.toStdString();
    EXPECT_TRUE(access.contains("/repo/packages/")) << access.toStdString();
}

} // namespace

namespace {

// A package without the main installer: the run says so and still ends by itself.
TEST(InstallerBinary, MissingMainInstallerEndsTheQuietRunWithTheFailureLogged) {
    QTemporaryDir root;
    const QString repository = sampleRepository(root.filePath("repository"));
    trustSample(repository, root.path());
    QDir().mkpath(root.filePath("hollow"));
    ASSERT_TRUE(lumo::test::writeFile(root.filePath("hollow/README"), "nothing to run\n"));
    QProcess rebuild;
    rebuild.start(
        QStringLiteral(LUMO_BIN_DIR "/lumo-repo"),
        {"build", repository, "--package", "lumo-installer:1.0.1:" + root.filePath("hollow")});
    ASSERT_TRUE(rebuild.waitForFinished(60000));
    ASSERT_EQ(rebuild.exitCode(), 0) << rebuild.readAllStandardError().toStdString();

    const Outcome outcome =
        runInstaller(root.path(), {"--quiet", "--no-default-repo", "--repo=" + repository});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(
        lumo::test::containsInOrder(messages(outcome.log), {"About to execute main installer",
                                                            "Failed to start the Main Installer"}))
        << outcome.log.toStdString();
    EXPECT_TRUE(lockIsFree(root.path()));
}

// A product recorded in the machine's registry: a quiet run refuses to touch it.
TEST(InstallerBinary, QuietRunLeavesAnInstalledProductAlone) {
    QTemporaryDir root;
    QTemporaryDir product;
    const QString repository = sampleRepository(root.filePath("repository"));
    trustSample(repository, root.path());
    // Written with lumo-reg, as an administrator would look at or change it.
    const QString entry = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                          "{AAAAAAAA-2222-3333-4444-555555555555}";
    for (const QStringList& command :
         {QStringList{"add",
                      "HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\"
                      "{5A1C7E20-3B94-4D6F-8E21-9C0B4F7A2D13}",
                      "/v", "{AAAAAAAA-2222-3333-4444-555555555555}"},
          QStringList{"add", entry, "/v", "DisplayVersion", "/d", "4.2.0", "/reg:32"},
          QStringList{"add", entry, "/v", "InstallLocation", "/d", product.path(), "/reg:32"}}) {
        const lumo::test::ToolRun run =
            lumo::test::runBuiltTool("lumo-reg", command, {"LUMO_SYSTEM_ROOT=" + root.path()});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
    const Outcome outcome =
        runInstaller(root.path(), {"--quiet", "--no-default-repo", "--repo=" + repository});
    ASSERT_EQ(outcome.exitCode, 0);
    const QStringList lines = messages(outcome.log);
    EXPECT_TRUE(lines.contains("Detected Lumo version=4.2.0")) << outcome.log.toStdString();
    EXPECT_TRUE(lines.contains("Quiet mode installation currently doesn't support repair"));
    EXPECT_EQ(lines.count("Quit."), 1) << outcome.log.toStdString();
    EXPECT_TRUE(launchesOf(root.path()).isEmpty());
}

} // namespace

namespace {

// Processes whose program lies below the folder, such as a package manager left behind.
QStringList processesBelow(const QString& folder) {
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString program = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
        if (!program.isEmpty() && program.startsWith(folder + '/'))
            found.append(pid + ' ' + program);
    }
    return found;
}

// A quiet run against a repository served over plain http on this machine, whose transfer of
// one file stalls, is ended by SIGTERM while it waits for that file: at the bootstrap download
// in the installer itself, or at the package download in the package manager it started.
TEST(InstallerBinary, InterruptedRunEndsAtOnceWithoutLeavingThePackageManager) {
    QTemporaryDir served;
    const QString repository = sampleRepository(served.filePath("repo"));
    for (const QByteArray& stalledFile :
         {QByteArray("/bootstrap/lumpkg.zip"), QByteArray("/packages/lumo-installer-1.0.0.zip")}) {
        SCOPED_TRACE(stalledFile.toStdString());
        lumo::test::HttpTestServer server;
        ASSERT_TRUE(server.isListening());
        for (const char* file :
             {"/lumo_initial_installer.json", "/lumo_initial_installer.json.minisig",
              "/bootstrap/lumpkg.zip", "/bootstrap/lumpkg.zip.sha2", "/packages/index.json",
              "/packages/index.json.minisig", "/packages/lumo-installer-1.0.0.zip"}) {
            QFile content(repository + file);
            ASSERT_TRUE(content.open(QIODevice::ReadOnly));
            lumo::test::ScriptedResponse response =
                lumo::test::ScriptedResponse::ok(content.readAll());
            if (stalledFile == file)
                response.stallAfterBytes = 100;
            server.setResponse(file, response);
        }

        QTemporaryDir root;
        trustSample(repository, root.path());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMO_SYSTEM_ROOT", root.path());
        environment.remove("LUMO5_INSTALLER_LOGS_LEVEL");
        process.setProcessEnvironment(environment);
        process.start(installer, {"--quiet", "--no-default-repo", "--repo=" + server.urlString()});
        ASSERT_TRUE(process.waitForStarted());
        // The server runs on this thread: the event loop turns while the installer works.
        QElapsedTimer waiting;
        waiting.start();
        while (server.requestsFor(stalledFile).isEmpty() && waiting.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(process.state(), QProcess::Running) << onlyLogFile(root.path()).toStdString();
        ASSERT_FALSE(server.requestsFor(stalledFile).isEmpty());
        QThread::msleep(200); // well inside the stalled transfer

        QElapsedTimer ending;
        ending.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        while (process.state() != QProcess::NotRunning && ending.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 endedAfter = ending.elapsed();
        EXPECT_LT(endedAfter, sanitizedBuild ? 6000 : 2000);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(processesBelow(root.path()), QStringList());
        const QStringList lines = messages(onlyLogFile(root.path()));
        EXPECT_EQ(lines.count("User cancelled installation."), 1)
            << lines.join(u'\n').toStdString();
        EXPECT_FALSE(lines.contains("Started the Main Installer"));
        EXPECT_TRUE(lockIsFree(root.path()));
    }
}

} // namespace
