#include "app/installer_app.h"

#include "controller/consent_record.h"
#include "controller/controller.h"
#include "controller/embedded_payload.h"
#include "controller/installation_steps.h"
#include "controller/installed_product_detection.h"
#include "controller/package_manager_driver.h"
#include "controller/quiet_window.h"
#include "controller/registry_seen_versions.h"
#include "controller/repair_mode_query.h"
#include "controller/system_program_runner.h"
#include "core/folders.h"
#include "core/locale.h"
#include "core/log_level.h"
#include "core/logger.h"
#include "platform/administrator_rights.h"
#include "platform/elevation.h"
#include "platform/executable_file.h"
#include "platform/file_manager.h"
#include "platform/font_configuration.h"
#include "platform/preferred_languages.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "platform/termination_signals.h"
#include "repository/http_client.h"
#include "repository/metadata_provider.h"
#include "repository/repository_validation.h"
#include "repository/trusted_keys.h"
#include "ui/main_window.h"
#include "ui/style_builders.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumo {

namespace {

Controller* mainOperation = nullptr;
bool installerStarted = false;

bool asksForQuietMode(int argc, char** argv) {
    for (int index = 1; index < argc; ++index)
        if (std::strncmp(argv[index], "--quiet", 7) == 0)
            return true;
    return false;
}

// What the toolkit sees of the command line: the program's name only. Options of its own such
// as "-platform", "-style=" or "-reverse" would change the window, and arguments matching no
// rule of ours are ignored. Static: the application keeps referring to them.
struct ToolkitArguments {
    int count = 1;
    char* values[2] = {nullptr, nullptr};
};

ToolkitArguments& toolkitArguments(int argc, char** argv) {
    static char programName[] = "lumo-initial-installer";
    static ToolkitArguments arguments{1, {argc > 0 ? argv[0] : programName, nullptr}};
    return arguments;
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

void quitApplication() {
    // A flow already cancelled is on its way out: a second call logs nothing.
    if (mainOperation && mainOperation->isRunning() && !mainOperation->isCancelled()) {
        logInfo("Quit.");
        mainOperation->cancel();
    }
    // Queued, so a quit asked for before the loop runs still ends it. exit() rather than
    // quit(): quit() first asks every window to close, which opens the cancel confirmation.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void runInstaller(CommandLineOptions options, const StartupHooks& hooks) {
    if (installerStarted)
        throw std::logic_error("runInstaller may run only once per process");
    installerStarted = true;

    const bool quiet = options.installOptions.has_value();
    SystemProgramRunner programs;
    const QString packageManager = QString::fromUtf16(packageManagerImageName);
    // A quiet run shows nothing, so it builds no widgets either.
    QuietWindow hiddenWindow;
    std::unique_ptr<ui::MainWindow> shownWindow;
    if (!quiet)
        shownWindow = std::make_unique<ui::MainWindow>([&programs, packageManager] {
            resetPackageManagerFolders([&programs, packageManager] {
                return stopPackageManager(programs, packageManager);
            });
            deletePackageManagerFolders();
        });
    AbstractWindow& window =
        shownWindow ? static_cast<AbstractWindow&>(*shownWindow) : hiddenWindow;
    if (shownWindow) {
        // The first page comes first; the requests of the flow and of its pages start once it
        // is drawn, or after a second if the window is never exposed.
        holdNetworkUntilReleased();
        QObject::connect(shownWindow.get(), &ui::MainWindow::firstPainted,
                         [] { releaseNetwork(); });
        QTimer::singleShot(std::chrono::seconds(1), [] { releaseNetwork(); });
    }

    TcpRepositoryValidator repositoryValidator;
    EmbeddedPayload payload;
    platform::RegistryStore registry;
    RegistryProductFinder installedProducts(registry);
    PackageManagerRepairQuery repairModes(programs);
    RegistryConsentRecorder consent(registry);
    InstallationSteps installSequence(programs, repositoryValidator);
    RegistrySeenVersions seenVersions(registry);
    const auto trust = std::make_shared<RepositoryTrust>(
        trustedRepositoryKeys(), seenVersions, [] { return QDateTime::currentDateTimeUtc(); });
    ControllerServices services{
        repositoryValidator,
        [trust](QStringList repositories) {
            return std::make_unique<MetaDataProvider>(std::move(repositories), trust);
        },
        payload,
        installedProducts,
        repairModes,
        programs,
        consent,
        installSequence,
        [] { return QDateTime::currentDateTimeUtc(); },
        [] { quitApplication(); },
        [] { platform::openFolder(logsDir()); },
    };

    if (shownWindow && hooks.windowCreated)
        hooks.windowCreated(*shownWindow);

    Controller controller(window, std::move(services), options.repositories,
                          options.requestedVersion, options.noDefaultRepo);
    if (shownWindow)
        shownWindow->setClosedHandler([] { quitApplication(); });
    else
        hiddenWindow.setClosedHandler([] { quitApplication(); });

    // An interrupted run (Ctrl+C, kill, a closed terminal) ends like a closed window.
    platform::TerminationSignals termination([&window] { window.close(); });

    mainOperation = &controller;
    QCoro::Task<> flow = controller.process(options.installOptions, options.quietParamsPath);
    if (shownWindow && !shownWindow->isClosed())
        shownWindow->show();
    QCoreApplication::exec();
    quitApplication();
    // A package manager run may still be ending on a worker thread; it refers to the controller.
    QThreadPool::globalInstance()->waitForDone();
    mainOperation = nullptr;
}

int runWithoutAdministratorRights(int argc, char** argv, const StartupHooks& hooks) {
    const bool quiet = asksForQuietMode(argc, argv);
    const bool desktop =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (desktop) {
        QStringList arguments;
        for (int index = 1; index < argc; ++index)
            arguments.append(QString::fromLocal8Bit(argv[index]));
        const platform::ElevatedRun run =
            platform::runElevated(platform::startedFilePath(), arguments);
        if (run.outcome == platform::ElevatedRun::Outcome::finished)
            return run.exitCode;
    }
    std::fputs("The installer needs administrator rights: start it with sudo or pkexec.\n", stderr);
    if (quiet || !desktop)
        return -1;

    ToolkitArguments& toolkit = toolkitArguments(argc, argv);
    QApplication application(toolkit.count, toolkit.values);
    chooseStartupLocale(std::nullopt, platform::preferredUiLanguages());
    const LocalizedStrings& texts = LocalizedStrings::instance();
    QMessageBox message(QMessageBox::Warning, texts.text(TextId::installerTitle),
                        texts.text(TextId::administratorRightsNeeded), QMessageBox::NoButton);
    // The window's own faces, so that every language draws (the carried East Asian faces
    // included), and a button in the user's language rather than the toolkit's English.
    message.setFont(ui::uiFont(14));
    message.addButton(texts.text(TextId::closeInstaller), QMessageBox::AcceptRole);
    message.show();
    if (hooks.rightsWindowShown)
        hooks.rightsWindowShown(message);
    message.exec();
    return -1;
}

int runStartup(int argc, char** argv, const StartupHooks& hooks) {
    // Read while this is the only thread: it changes the environment.
    platform::startedFilePath();
    // The real machine's folders need root; a relocated root (tests, demos) does not.
    if (platform::systemRoot() == u"/" && !platform::hasAdministratorRights())
        return runWithoutAdministratorRights(argc, argv, hooks);
    // Only a window needs the fonts. Whether the run is quiet is known only once the command
    // line has been read, which is later than the loading should start, so the arguments are
    // glanced at here; a guess that turns out wrong only costs time.
    std::optional<platform::FontConfigurationPreload> fonts;
    if (!asksForQuietMode(argc, argv))
        fonts.emplace();
    ensureLogsDir();
    if (!initTempDirectories()) {
        std::fputs("Failed to initialize temp directories\n", stderr);
        return -1;
    }
    applyLogLevelFromEnvironment();

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    CommandLineOptions options = parseCommandLine(arguments);
    if (!finishRepositoryOptions(options))
        return -1;

    // A quiet run shows nothing: it needs no display (unattended installs over SSH) and
    // loads nothing of the toolkit's windowing.
    const bool quiet = options.installOptions.has_value();
    if (!quiet && !hasDisplay()) {
        logError("No display is available.");
        std::fputs("No display is available: set DISPLAY or WAYLAND_DISPLAY, or run with "
                   "--quiet.\n",
                   stderr);
        return -1;
    }

    ToolkitArguments& toolkit = toolkitArguments(argc, argv);
    std::unique_ptr<QCoreApplication> application;
    if (quiet) {
        application = std::make_unique<QCoreApplication>(toolkit.count, toolkit.values);
    } else {
        application = std::make_unique<QApplication>(toolkit.count, toolkit.values);
        // How desktops name and group the window (Wayland app id, X11 class).
        QApplication::setApplicationDisplayName(QStringLiteral("VELMORA Lumo Installer"));
        QApplication::setDesktopFileName(QStringLiteral("lumo-initial-installer"));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    QCoreApplication::setApplicationName(QStringLiteral("lumo-initial-installer"));

    chooseStartupLocale(quiet ? std::optional<QString>(options.installOptions->language)
                              : std::nullopt,
                        quiet ? QStringList{} : platform::preferredUiLanguages());

    if (!quiet && fonts)
        fonts->waitUntilLoaded();
    runInstaller(std::move(options), hooks);
    return 0;
}

} // namespace lumo
