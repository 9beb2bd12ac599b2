/*
 * Runs the installer Controller end to end against ScriptedWindow and ScriptedServices, which
 * record each call in a shared Journal and answer pages from a table keyed by the page call's
 * text. FlowRun builds a controller, makes the window's close cancel a running flow, starts
 * process() as a coroutine, then turns the Qt event loop until the flow and any waiting page are
 * done. Each Road scripts answers and service results, then lists the journal expected after
 * validation and metadata loading, and log lines that must appear in order. Separate tests cover
 * the instance lock, invalid repositories, the uninstall command and its folder, and cancelling at
 * different points.
 */
#include "controller/controller.h"
#include "core/localized_strings.h"
#include "core/logger.h"
#include "core/single_instance_mutex.h"
#include "tests/controller/scripted_doubles.h"
#include "tests/support/log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace lumo::test {
namespace {

// The single repository the controller is given; it shows up inside the validateRepositories
// journal entry.
const QString repository = QStringLiteral("https://a.example/repo/");

// Only the version, the install folder and the uninstall command are filled in; the folder is what
// later appears as the working folder of started programs.
InstalledProduct product(const QString& version) {
    return InstalledProduct{version, QStringLiteral("/opt/lumo"), QString(), QString(),
                            QStringLiteral("/opt/lumo/uninstall.sh")};
}

// One run of the flow against the scripted window and services.
struct FlowRun {
    // Declared first because members are built in declaration order and the window and services
    // take a reference to it.
    Journal journal;
    ScriptedWindow window{journal};
    ScriptedServices script{journal};
    // Built in start rather than with the FlowRun, so a test can script answers first or, as the
    // last test does, build it by hand.
    std::unique_ptr<Controller> controller;
    std::optional<QCoro::Task<>> flow;
    LogCapture log;

    // No options means the interactive flow with the language page; a value means a quiet run that
    // takes its answers from the options.
    void start(std::optional<InstallOptions> options = std::nullopt) {
        controller = std::make_unique<Controller>(window, script.services(),
                                                  QStringList{repository}, QString(), true);
        // Cancels only while the flow runs, so the close the flow does itself at its end does not
        // cancel anything.
        window.onClose = [this] {
            if (controller->isRunning())
                controller->cancel();
        };
        // The task is stored in flow, which keeps the coroutine's task object alive while the
        // event loop drives it.
        flow.emplace(controller->process(std::move(options), std::nullopt));
    }

    // Turns the event loop until the flow and its last page are done, or a watchdog fires.
    bool settle() {
        // Gives up after 5000 ms, so a flow that never ends fails the test instead of hanging.
        QElapsedTimer watchdog;
        watchdog.start();
        // Both conditions matter: the flow can finish while a last page is still waiting for its
        // answer.
        while (controller->isRunning() || window.isWaiting()) {
            if (watchdog.elapsed() > 5000)
                return false;
            // Returns at least every 10 ms so the watchdog is checked between batches of events.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // One more turn runs events posted while the flow was finishing.
        QCoreApplication::processEvents();
        return true;
    }
};

// Default options with only the consent answer changed; quiet roads use true, so they record true
// without a page.
InstallOptions quietOptions(bool shareUsageData) {
    InstallOptions options = defaultInstallOptions();
    options.shareUsageData = shareUsageData;
    return options;
}

struct Road {
    const char* name;
    bool quiet;
    // Runs before start, so it can change service results and page answers the flow reads.
    std::function<void(ScriptedServices&, ScriptedWindow&)> setup;
    // Roads list only the part after these two first entries, which the test adds before
    // comparing.
    QStringList journal; // the calls after validation and the metadata load started
    QStringList log;     // lines that must appear, in this order
};

// The interactive flow shows the language page before reading the payload and looking up the
// installed product; the quiet flow skips that page.
const QStringList interactiveStart = {QStringLiteral("window.showLanguagePage"),
                                      QStringLiteral("readPayload"),
                                      QStringLiteral("findInstalledProduct")};
const QStringList quietStart = {QStringLiteral("readPayload"),
                                QStringLiteral("findInstalledProduct")};

// The key is the page call as the journal writes it, arguments included, and the value is the
// answer the page returns.
void answer(ScriptedWindow& window, const char* page, int value) {
    window.answers[QString::fromLatin1(page)] = value;
}

// Chooses language 0, whose locale appears as en_US in the commands below; its signature matches
// Road::setup so roads can call it first.
void defaultAnswers(ScriptedServices&, ScriptedWindow& window) {
    answer(window, "showLanguagePage", 0);
}

const Road roads[] = {
    {"FreshInstallUserShares",
     false,
     [](ScriptedServices&, ScriptedWindow& window) {
         answer(window, "showLanguagePage", 0);
         // Answer 1 to the share question leads to recording true, then the id from the payload,
         // then a fresh install.
         answer(window, "askIfUserAgreeShareData", 1);
     },
     interactiveStart + QStringList{"needsConsentQuestion", "window.askIfUserAgreeShareData",
                                    "recordConsentDecision(true)", "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"FreshInstallUserDecidesLater",
     false,
     [](ScriptedServices&, ScriptedWindow& window) {
         answer(window, "showLanguagePage", 0);
         // Answer 0 records false, but the install still goes ahead.
         answer(window, "askIfUserAgreeShareData", 0);
     },
     interactiveStart + QStringList{"needsConsentQuestion", "window.askIfUserAgreeShareData",
                                    "recordConsentDecision(false)", "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"NoConsentQuestionMeansAgreed",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         // With no question needed, consent is recorded as true without showing the page.
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"needsConsentQuestion", "recordConsentDecision(true)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"QuietInstallTakesTheOptionsAnswer",
     true,
     [](ScriptedServices&, ScriptedWindow&) {},
     quietStart + QStringList{"recordConsentDecision(true)", "recordInstallerId(mpid-7)",
                              "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"Expired",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window, "showExpiredInstallerPage", 0);
         // An expired installer stops after reading the payload, before the product lookup, and
         // closes once its page is answered.
         script.expired = true;
     },
     {"window.showLanguagePage", "readPayload", "window.showExpiredInstallerPage", "window.close"},
     {"Installer expired. It was downloaded at 2026-12-10T10:00:00Z"}},
    {"ExpiredQuietEndsByItself",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.expired = true; },
     {"readPayload", "window.close"},
     {"Installer expired. It was downloaded at 2026-12-10T10:00:00Z"}},
    {"PayloadUnreadable",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         script.payloadReadable = false;
         // Without a readable payload there is no id, so recordInstallerId is left out while
         // consent and the install go on.
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"needsConsentQuestion", "recordConsentDecision(true)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {"Failed to read and parse installer embedded payload", "Failed to get mpid value"}},
    {"MalformedPayloadDoesNotStopTheInstall",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.payloadThrows = true; },
     quietStart + QStringList{"recordConsentDecision(true)",
                              "installSequence(repair=false,mode=0,locale=en_US)"},
     {"Failed to read and parse installer embedded payload", "Failed to get mpid value"}},
    {"EmptyInstallerIdIsNotRecorded",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.installerId = QByteArray(""); },
     quietStart + QStringList{"recordConsentDecision(true)",
                              "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"QuietRefusesInstalledProduct",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.product = product("4.2.0"); },
     quietStart + QStringList{"window.close", "quitApplication"},
     {"Detected Lumo version=4.2.0", "Quiet mode installation currently doesn't support repair"}},
    {"UnusableProductCountsAsNone",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         script.product = product("5.1.0");
         script.productUsable = false;
         // An installed product that is not usable is treated as no product: no already-installed
         // page, straight to the fresh install path.
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"needsConsentQuestion", "recordConsentDecision(true)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"OpenProductWithoutExecutableName",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         // Answer 0 starts the product from its install folder as the current user and then quits.
         answer(window, "showAlreadyInstalledPage", 0);
         script.product = product("5.1.0");
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage",
                                    "runAsCurrentUser(/opt/lumo/Lumo)", "window.close",
                                    "quitApplication"},
     {"Detected Lumo version=5.1.0", "Detected Lumo5, ask user about what to do.",
      "User selected to Open Lumo.", "Executing as current user: /opt/lumo/Lumo"}},
    {"Uninstall",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         // Answer 2 runs the uninstall command with the chosen locale appended, in the product's
         // folder after the '|'.
         answer(window, "showAlreadyInstalledPage", 2);
         script.product = product("5.1.0");
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage",
                                    "runProgram(/opt/lumo/uninstall.sh --locale=en_US|/opt/lumo)",
                                    "window.close", "quitApplication"},
     {"User selected to Uninstall Lumo.", "Executing: /opt/lumo/uninstall.sh --locale=en_US"}},
    {"UninstallerDoesNotStart",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window, "showAlreadyInstalledPage", 2);
         answer(window, "showError(Failed to install required modules due to some error.)", 0);
         script.product = product("5.1.0");
         // When the uninstaller does not start, the error page is shown and the window closes
         // without quitApplication.
         script.programStarts = false;
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage",
                                    "runProgram(/opt/lumo/uninstall.sh --locale=en_US|/opt/lumo)",
                                    "window.showError(Failed to install required modules due to "
                                    "some error.)",
                                    "window.close"},
     {"Unable to execute: /opt/lumo/uninstall.sh --locale=en_US"}},
    {"RepairSkipsConsentButRecordsId",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         // Answer 1 repairs: no consent question or decision, only the repair mode query, the id
         // and an install with repair set.
         answer(window, "showAlreadyInstalledPage", 1);
         script.product = product("5.1.0");
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage", "queryRepairMode(/opt/lumo)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=true,mode=0,locale=en_US)"},
     {"User selected repair, required type: regular"}},
    {"FullRepair",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window, "showAlreadyInstalledPage", 1);
         script.product = product("5.1.0");
         // Complete repair becomes mode=1 in the install call and "full" in the log line.
         script.repairMode = RepairMode::Complete;
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage", "queryRepairMode(/opt/lumo)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=true,mode=1,locale=en_US)"},
     {"User selected repair, required type: full"}},
    {"UnknownChoiceInstallsAnew",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         // A choice with no meaning falls back to a fresh install, consent step included.
         answer(window, "showAlreadyInstalledPage", 7);
         script.product = product("5.1.0");
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"window.showAlreadyInstalledPage", "needsConsentQuestion",
                                    "recordConsentDecision(true)", "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {}},
    {"ThresholdVersionIsAnOlderProduct",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window, "showPreviousVersionInstalled(4.900.0)", 0);
         // 4.900.0 counts as an older product, so the previous-version page is shown and a fresh
         // install follows.
         script.product = product("4.900.0");
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"window.showPreviousVersionInstalled(4.900.0)",
                                    "needsConsentQuestion", "recordConsentDecision(true)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {"Detected Lumo version=4.900.0"}},
    {"UnparsableVersionIsAnOlderProduct",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window, "showPreviousVersionInstalled(5.0)", 0);
         // A version that cannot be compared is also treated as older, with its own log line.
         script.product = product("5.0");
         script.consentQuestionNeeded = false;
     },
     interactiveStart + QStringList{"window.showPreviousVersionInstalled(5.0)",
                                    "needsConsentQuestion", "recordConsentDecision(true)",
                                    "recordInstallerId(mpid-7)",
                                    "installSequence(repair=false,mode=0,locale=en_US)"},
     {"Unknown error while comparing versions"}},
    {"NoMetaDataEvenAfterReconnect",
     false,
     [](ScriptedServices& script, ScriptedWindow& window) {
         defaultAnswers(script, window);
         answer(window,
                "showErrorDetailed(VELMORA Lumo Installer was unable to complete the "
                "installation:|Failed to connect to the server.|Please check your Internet "
                "connection and try again.)",
                0);
         // Metadata fails and so does the one reload, so the detailed error page is shown and the
         // flow ends.
         script.metaDataLoads = false;
     },
     interactiveStart + QStringList{"metaData.reload",
                                    "window.showErrorDetailed(VELMORA Lumo Installer was unable "
                                    "to complete the installation:|Failed to connect to the "
                                    "server.|Please check your Internet connection and try "
                                    "again.)",
                                    "window.close"},
     {"Restarting metadata loading after network reconnection...",
      "Failed to load metadata after network reconnection retry.",
      "Invalid repositories provided, or no internet connection."}},
    {"NoMetaDataQuietEndsByItself",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.metaDataLoads = false; },
     quietStart + QStringList{"metaData.reload", "window.close"},
     {"Invalid repositories provided, or no internet connection."}},
    {"ReconnectBringsMetaData",
     true,
     [](ScriptedServices& script, ScriptedWindow&) {
         script.metaDataLoads = false;
         // The first load fails but the reload works, so the quiet run goes on to install.
         script.reloadSucceeds = true;
     },
     quietStart + QStringList{"metaData.reload", "recordConsentDecision(true)",
                              "recordInstallerId(mpid-7)",
                              "installSequence(repair=false,mode=0,locale=en_US)"},
     {"Restarting metadata loading after network reconnection...",
      "Successfully reloaded metadata after network reconnection."}},
    {"UnexpectedErrorEndsQuietRun",
     true,
     [](ScriptedServices& script, ScriptedWindow&) { script.consentThrows = true; },
     quietStart + QStringList{"recordConsentDecision(true)", "window.close"},
     {"Installation stopped by an unexpected error: store is read-only"}},
};

// Each Road becomes one test, named after it.
class ControllerRoads : public ::testing::TestWithParam<Road> {};

// Covers the quiet roads too: an installed product stops a quiet run with a log line, and an error
// from the consent recording ends it with the window closed. No road may end by cancelling.
TEST_P(ControllerRoads, CallsAndLogLines) {
    const Road& road = GetParam();
    Logger::instance().setLevel(Debug);
    FlowRun run;
    road.setup(run.script, run.window);
    // Quiet roads pass options agreeing to share, which is why they record true without a page.
    run.start(road.quiet ? std::optional(quietOptions(true)) : std::nullopt);
    ASSERT_TRUE(run.settle()) << "the flow did not end";

    // Every road starts by validating the repository and loading metadata; road.journal holds only
    // what follows.
    const QStringList expected =
        QStringList{QStringLiteral("validateRepositories(") + repository + u')',
                    QStringLiteral("metaData.load")} +
        road.journal;
    EXPECT_EQ(run.journal, expected);
    const QStringList lines = run.log.lines();
    EXPECT_TRUE(containsInOrder(lines, road.log)) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("User cancelled installation.")));
    Logger::instance().setLevel(Info);
}

// gtest needs each generated name to be unique and made of letters, digits or underscores, so road
// names must keep to that.
INSTANTIATE_TEST_SUITE_P(Flow, ControllerRoads, ::testing::ValuesIn(roads),
                         [](const auto& info) { return std::string(info.param.name); });

// In both modes the flow stops at once when the lock is held; other stays locked for the whole
// iteration, since it is destroyed after run.
TEST(ControllerFlow, InstanceLockHeldElsewhereShowsErrorPage) {
    for (const bool quiet : {false, true}) {
        SingleInstanceMutex other{QString::fromUtf16(instanceLockName)};
        ASSERT_TRUE(other.tryLock());
        FlowRun run;
        // Answer 1 on the error page opens the logs folder before closing; quiet runs show no page
        // and only close.
        answer(run.window, "showError(Installer instance is already running.)", 1);
        run.start(quiet ? std::optional(quietOptions(false)) : std::nullopt);
        ASSERT_TRUE(run.settle());
        const QStringList expected =
            quiet ? QStringList{"window.close"}
                  : QStringList{"window.showError(Installer instance is already running.)",
                                "openLogsFolder", "window.close"};
        EXPECT_EQ(run.journal, expected);
        EXPECT_TRUE(
            run.log.contains(QStringLiteral("Another installer instance is already running.")));
    }
}

// Invalid repositories leave the progress page showing with no metadata load; only the quiet run
// closes the window.
TEST(ControllerFlow, InvalidAddressStaysOnProgressPageUnlessQuiet) {
    for (const bool quiet : {false, true}) {
        FlowRun run;
        run.script.repositoriesValid = false;
        run.start(quiet ? std::optional(quietOptions(false)) : std::nullopt);
        ASSERT_TRUE(run.settle());
        QStringList expected{QStringLiteral("validateRepositories(") + repository + u')',
                             QStringLiteral("window.showProgress(28,28,0)")};
        if (quiet)
            expected.append(QStringLiteral("window.close"));
        EXPECT_EQ(run.journal, expected);
    }
}

// The services note whether the lock was free when the uninstaller was started, and a new mutex
// must get the lock after the flow.
TEST(ControllerFlow, InstanceLockIsReleasedBeforeTheUninstallerStartsAndAfterTheFlow) {
    FlowRun run;
    defaultAnswers(run.script, run.window);
    answer(run.window, "showAlreadyInstalledPage", 2);
    run.script.product = product("5.1.0");
    run.start();
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.script.lockFreeAtProgramStart, std::optional(true));

    SingleInstanceMutex next{QString::fromUtf16(instanceLockName)};
    EXPECT_TRUE(next.tryLock());
}

TEST(ControllerFlow, LanguageChosenOnThePageReachesTheUninstallCommand) {
    FlowRun run;
    defaultAnswers(run.script, run.window);
    answer(run.window, "showAlreadyInstalledPage", 2);
    // Language 1 on the page becomes de_DE in the uninstall command.
    run.window.languageChosenOnPage = 1;
    run.script.product = product("5.1.0");
    run.start();
    ASSERT_TRUE(run.settle());
    EXPECT_TRUE(run.journal.contains(
        QStringLiteral("runProgram(/opt/lumo/uninstall.sh --locale=de_DE|/opt/lumo)")));
    // LocalizedStrings is shared by the whole process, so the locale is set back to 0 for the
    // tests that follow.
    LocalizedStrings::instance().setLocale(0);
}

// The working folder is the folder of the program path with its quotes removed, any arguments stay
// as they are, and --locale is appended at the end.
TEST(ControllerFlow, UninstallerStartsInItsOwnFolder) {
    struct Case {
        QString uninstallString;
        QString expectedStart;
    };
    const Case cases[] = {
        {R"("/opt/Velmora/Velmora Lumo Software/uninstall")",
         R"(runProgram("/opt/Velmora/Velmora Lumo Software/uninstall" --locale=en_US|)"
         R"(/opt/Velmora/Velmora Lumo Software))"},
        {R"("/opt/Velmora/Lumo Suite/uninstall" --log="/var/log/a b" --all)",
         R"(runProgram("/opt/Velmora/Lumo Suite/uninstall" --log="/var/log/a b" --all )"
         R"(--locale=en_US|/opt/Velmora/Lumo Suite))"},
        {"/opt/lumo/uninstall.sh --log=/var/log/lumo/uninstall.log",
         "runProgram(/opt/lumo/uninstall.sh --log=/var/log/lumo/uninstall.log --locale=en_US|"
         "/opt/lumo)"},
    };
    for (const Case& test : cases) {
        FlowRun run;
        defaultAnswers(run.script, run.window);
        answer(run.window, "showAlreadyInstalledPage", 2);
        run.script.product = product("5.1.0");
        run.script.product->uninstallString = test.uninstallString;
        run.start();
        ASSERT_TRUE(run.settle());
        EXPECT_TRUE(run.journal.contains(test.expectedStart))
            << run.journal.join(u'\n').toStdString();
    }
}

// No answers are scripted, so one turn of the event loop leaves the flow waiting on the language
// page.
TEST(ControllerFlow, CancellingWhileAOneShotWaitsEndsTheFlowAtOnce) {
    FlowRun run; // no scripted answer: the language page waits
    run.start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(run.window.isWaiting());
    ASSERT_TRUE(run.controller->isRunning());

    // The cancel ends the flow without waiting for an answer, so the payload is never read.
    run.window.close(); // the window's close cancels the flow, as the application does
    ASSERT_TRUE(run.settle());
    EXPECT_FALSE(run.journal.contains(QStringLiteral("readPayload")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("User cancelled installation.")));
}

TEST(ControllerFlow, CancellingTheConsentQuestionRecordsNoThenEnds) {
    FlowRun run;
    defaultAnswers(run.script, run.window);
    run.start();
    // Turns the loop up to 100 times until the share question is on screen, then cancels there.
    for (int turn = 0; turn < 100 && !run.journal.contains("window.askIfUserAgreeShareData");
         ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(run.window.isWaiting());

    run.window.close();
    ASSERT_TRUE(run.settle());
    // A cancelled share question is recorded as no, and no install is started.
    EXPECT_TRUE(run.journal.contains(QStringLiteral("recordConsentDecision(false)")));
    EXPECT_FALSE(run.journal.join(u' ').contains(QStringLiteral("installSequence")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("User cancelled installation.")));
}

// The controller is cancelled before process() starts, so the flow ends without a single journal
// entry.
TEST(ControllerFlow, CancelledBeforeAnyWaitNeverTouchesTheRepositories) {
    FlowRun run;
    run.controller = std::make_unique<Controller>(run.window, run.script.services(),
                                                  QStringList{repository}, QString(), true);
    run.controller->cancel();
    run.flow.emplace(run.controller->process(std::nullopt, std::nullopt));
    ASSERT_TRUE(run.settle());
    EXPECT_TRUE(run.journal.isEmpty());
    EXPECT_TRUE(run.log.contains(QStringLiteral("User cancelled installation.")));
}

} // namespace
} // namespace lumo::test
