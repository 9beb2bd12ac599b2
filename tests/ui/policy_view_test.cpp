/*
 * Tests the privacy-policy pop-up of the main window: how PolicyController fetches the policy for
 * the current language from a local HTTP server, falls back to English, then to the cached file,
 * then to the error panel, and what PolicyView shows at each stage. PolicyWindow builds a
 * MainWindow whose controller points at a chosen base address. shownBy reads which panel is
 * visible, and LogCapture collects the controller's log lines, which most tests compare in order
 * against the expected road. The fixture empties the cache folder before each test and puts
 * English back afterwards. Timing checks measure the minimum display delay and how long the event
 * loop stalls, while pictures of every state are saved for people to look at.
 */
#include "core/folders.h"
#include "core/locale.h"
#include "core/repository_url.h"
#include "documents/html_rich_text.h"
#include "documents/policy_address.h"
#include "documents/policy_cache.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/ui/window_readability.h"
#include "tests/ui/window_test_support.h"
#include "ui/policy_controller.h"
#include "ui/policy_view.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QMovie>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumo::test::containsInOrder;
using lumo::test::HttpTestServer;
using lumo::test::LogCapture;
using lumo::test::ScriptedResponse;

// Locale index passed to setLocale for the German cases; its policy is served and cached under the
// code "DE" throughout this file.
constexpr int german = 1;
// Upper bound in milliseconds for every qWaitFor here, long enough for the slowest fallback road.
constexpr int waitLimit = 15000;
// Path prefix that both test servers answer under; the controller's base address ends with it.
const QString landingPath = u"/landing/lumo-policy/policy-"_s;

// Server path for a policy code, e.g. "DE" gives "/landing/lumo-policy/policy-DE.html". It is
// bytes because setResponse and requestsFor on the server key responses by path.
QByteArray policyPath(const char* code) {
    return landingPath.toUtf8() + code + ".html";
}

// Cache file for a code, e.g. "EN" gives privacyPolicyDir() + "/policy-EN.html"; the logged save
// and load lines carry exactly this path, so the tests compare against it.
QString cacheFile(const char* code) {
    return privacyPolicyDir() + u"/policy-"_s + QString::fromLatin1(code) + u".html"_s;
}

// Smallest document the tests need: one heading and one paragraph, whose text is then looked for
// in the shown document or in the cache.
QString page(const QString& heading, const QString& paragraph) {
    return u"<html><body><h3>"_s + heading + u"</h3><p>"_s + paragraph + u"</p></body></html>"_s;
}

// The policy cache as start-up leaves it: the folder exists and is empty.
void emptyCache() {
    // Removing the whole folder drops any file a previous case cached, which would otherwise be
    // served as a fallback and change the road taken.
    QDir(privacyPolicyDir()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(privacyPolicyDir()));
}

// An ASSERT inside this void helper only returns from the helper, so a failed write shows as a
// failure while the calling test goes on.
void cachePolicy(const char* code, const QString& html) {
    ASSERT_TRUE(lumo::test::writeFile(cacheFile(code), html.toUtf8()));
}

// An address where nothing listens: every request fails to connect.
QString deadBase() {
    // Port 0 lets the system pick a free port; closing the listener right after leaves that port
    // with nothing listening, so requests to it fail to connect.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1"_s.arg(port) + landingPath;
}

// Sends the head of its answer at once and the body only after `bodyDelay`.
class SlowBodyServer {
public:
    // Each connection gets its own request buffer held in a shared_ptr, because the readyRead
    // lambda is copied into the connection and must keep appending to one buffer across calls.
    SlowBodyServer(QByteArray body, std::chrono::milliseconds bodyDelay) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, body, bodyDelay] {
            QTcpSocket* socket = server.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, request, body, bodyDelay] {
                                 request->append(socket->readAll());
                                 // Replies only once the blank line ending the request head has
                                 // arrived; a request split over several reads is gathered first.
                                 if (!request->contains("\r\n\r\n"))
                                     return;
                                 // Content-Length announces the full body, so the client keeps
                                 // waiting for the delayed bytes instead of treating the early
                                 // head as a finished answer.
                                 socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                               "Connection: close\r\nContent-Length: " +
                                               QByteArray::number(body.size()) + "\r\n\r\n");
                                 // The socket is the timer's context object, so the delayed write
                                 // is dropped if the socket is gone before the delay ends.
                                 QTimer::singleShot(bodyDelay, socket, [socket, body] {
                                     socket->write(body);
                                     // Closing after the body matches the "Connection: close"
                                     // header sent with the head.
                                     socket->disconnectFromHost();
                                 });
                             });
        });
    }
    // Uses the port the server was given at listen, so each instance has its own address.
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(server.serverPort()) + landingPath; }

private:
    QTcpServer server;
};

// What the pop-up shows; nothing means no loading panel, no full error panel and no document.
enum class Shown { nothing, loading, document, error };

const char* nameOf(Shown shown) {
    switch (shown) {
    case Shown::loading:
        return "loading";
    case Shown::document:
        return "document";
    case Shown::error:
        return "error";
    default:
        // Shown::nothing falls here; the switch names every other value.
        return "nothing";
    }
}

// Asks each panel whether it is visible relative to the pop-up's panel, so the answer does not
// depend on whether the window itself is on screen.
Shown shownBy(const PolicyView& view) {
    const QWidget* panel = view.panel();
    // Loading is checked first: while it shows, any earlier document or error state does not
    // count.
    if (view.loadingPanel()->isVisibleTo(panel))
        return Shown::loading;
    // The error panel alone is not enough: with a cached policy it can be visible yet empty with
    // the retry button hidden, and that state is not treated as the error state here.
    if (view.errorPanel()->isVisibleTo(panel) && view.retryButton()->isVisibleTo(panel))
        return Shown::error;
    return view.hasDocument() ? Shown::document : Shown::nothing;
}

// A window whose policy comes from `base`, shown after `minimum` at the earliest.
struct PolicyWindow {
    // Members are built in declaration order, so the window must come first; policy and view are
    // references into it and become dangling once the window is reset.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    PolicyController& policy = window->privacyPolicy();
    PolicyView& view = *policy.policyView();

    // Base and minimum delay are set before any request starts; the 50 ms default keeps the
    // minimum-time wait short in tests that do not measure it.
    explicit PolicyWindow(const QString& base, std::chrono::milliseconds minimum = 50ms) {
        policy.setPolicyBase(base);
        policy.setMinimumDisplayDelay(minimum);
    }
    Shown shown() const { return shownBy(view); }
    QString document() const { return view.documentText()->toPlainText(); }
};

// Waits for a log line that equals `line` exactly, up to waitLimit.
bool waitForLine(const LogCapture& log, const QString& line) {
    return QTest::qWaitFor([&] { return log.contains(line); }, waitLimit);
}

::testing::AssertionResult inOrder(const LogCapture& log, const QStringList& expected) {
    // containsInOrder checks that the expected lines appear in this order, possibly with other
    // lines between them.
    if (containsInOrder(log.lines(), expected))
        return ::testing::AssertionSuccess();
    // On failure the message shows both the expected lines and the whole log, so the road actually
    // taken can be read from the test output.
    return ::testing::AssertionFailure()
           << "expected in order:\n  " << expected.join(u"\n  "_s).toStdString() << "\nlog:\n  "
           << log.lines().join(u"\n  "_s).toStdString();
}

// Opens the policy from the agreement note and waits until it shows `shown` holding `text`, with
// `lines` logged in that order.
void openAndWaitFor(PolicyWindow& stage, const LogCapture& log, Shown shown, const char* text,
                    const QStringList& lines) {
    // The source is the agreement note, which logs its own click line before the request starts.
    stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
    // On a timeout the failure names the state actually shown and prints the log, which is usually
    // enough to see where the fallback road went.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shown() == shown; }, waitLimit))
        << nameOf(stage.shown()) << "\n"
        << log.text().toStdString();
    // For error cases `text` is empty, and QString::contains of an empty string is true, so only
    // the state and the log order are checked there.
    EXPECT_TRUE(stage.document().contains(QString::fromUtf8(text)));
    EXPECT_TRUE(inOrder(log, lines));
}

// The log lines carry the masked form of the policy address, so expectations have to be built the
// same way from the same locale and base.
QString maskedPolicy(const QString& base, int locale) {
    return maskedUrl(policyUrl(locale, base));
}

// The longest time the event loop did not turn while waiting for `done`.
qint64 longestStallUntil(const std::function<bool()>& done) {
    // The ticker fires every 5 ms while qWaitFor keeps the event loop turning; any gap much wider
    // than 5 ms means something blocked the loop.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // E.g. ticks at 5 and 10 ms, then the loop blocks until 300 ms: the next tick sees a gap
        // of 290 ms, which becomes the answer.
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    EXPECT_TRUE(QTest::qWaitFor(done, waitLimit));
    // The gap after the last tick also counts, so a stall at the very end is not missed.
    return std::max(longest, clock.elapsed() - last);
}

// Records what the desktop would open, so no program starts during the tests.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for each scheme in `schemes`; QDesktopServices then calls the slot
    // named "open" instead of starting a program. The slot needs Q_OBJECT, hence the moc include
    // at the end of the file.
    LinkRecorder() {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unsetting every handler stops later code from reaching a destroyed recorder.
    ~LinkRecorder() override {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Every URL the desktop was asked to open, in the order asked.
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }

private:
    static constexpr const char* schemes[] = {"http", "https", "mailto", "file"};
};

// Each case runs removeFirstScriptBlock in place and compares the result with `kept`.
TEST(PolicyScripts, OnlyTheFirstClosedFunctionScriptIsCut) {
    // Traced cases: empty input stays empty; an unclosed "(functio" start is kept; with two closed
    // function scripts only the first is cut; a plain "var x;" script is skipped and the function
    // script after it is cut; a stray closing tag before the block does not stop the cut.
    const struct {
        const char* html;
        const char* kept;
    } cases[] = {
        {"", ""},
        {"<script>(functio", "<script>(functio"},
        {"a<script>(function(){ one(); })()</script>b<script>(function(){})()</script>c",
         "ab<script>(function(){})()</script>c"},
        {"<p>x</p><script>(function(){ never closed", "<p>x</p><script>(function(){ never closed"},
        {"<script>var x;</script><script>(function(){})</script>!", "<script>var x;</script>!"},
        {"</script> then <script>(function(){})</script>", "</script> then "},
    };
    for (const auto& entry : cases) {
        QString html = QString::fromUtf8(entry.html);
        removeFirstScriptBlock(html);
        EXPECT_EQ(html, QString::fromUtf8(entry.kept)) << entry.html;
    }
}

// Each test starts with an empty cache folder and a running HTTP test server.
class PolicyViewTest : public ::testing::Test {
protected:
    void SetUp() override { emptyCache(); }

    HttpTestServer server;
    // Initialised after `server` by declaration order, so the server already knows its address
    // when urlString is called.
    QString base = server.urlString(landingPath);
    // Puts the UI language back to English when the test ends, since several tests switch it.
    EnglishAfterwards english;
};

TEST_F(PolicyViewTest, LinkOpensOnTheLoadingAnimationThenShowsAndCachesTheLocaleDocument) {
    // German is set before the window is built, so the first request asks for the "DE" policy.
    LocalizedStrings::instance().setLocale(german);
    const QString body = u"<html><body><h3>Datenschutz</h3>"
                         u"<script>(function(){ window.tracking = 1; })()</script>"
                         u"<p>Erster Absatz \u00FCber Daten.</p>"
                         u"<script>(function(){ window.second = 2; })()</script>"
                         u"<p>Zweiter Absatz.</p></body></html>"_s;
    // The expected cache text is the body with only the first function script removed; the second
    // one stays in the cached document.
    QString shown = body;
    shown.remove(u"<script>(function(){ window.tracking = 1; })()</script>"_s);
    server.setResponse(policyPath("DE"), ScriptedResponse::ok(body.toUtf8()));

    PolicyWindow stage(base);
    showAndSettle(*stage.window);
    // The cache folder went missing since start-up: the request makes it again.
    ASSERT_TRUE(QDir(privacyPolicyDir()).removeRecursively());
    LogCapture log;
    stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
    // Opening is synchronous: the pop-up and its loading state are already there when the call
    // returns, before any answer.
    EXPECT_TRUE(stage.view.isOpen());
    EXPECT_EQ(stage.shown(), Shown::loading);
    EXPECT_TRUE(stage.view.loadingImage()->isVisible());
    EXPECT_EQ(stage.view.loadingImage()->size(), QSize(48, 48));
    EXPECT_EQ(stage.view.loadingAnimation()->state(), QMovie::Running);

    // The save line is the last step of a successful load, so waiting for it means the document is
    // in place.
    const QString saving = u"Saving policy content to cache file: "_s + cacheFile("DE");
    ASSERT_TRUE(waitForLine(log, saving)) << log.text().toStdString();
    EXPECT_EQ(stage.shown(), Shown::document);
    EXPECT_TRUE(stage.document().contains(u"Erster Absatz \u00FCber Daten."_s));
    EXPECT_FALSE(stage.document().contains(u"tracking"_s));
    EXPECT_NE(stage.view.loadingAnimation()->state(), QMovie::Running);
    // The file is compared in a wait loop, because it may be written after the log line appears.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return readPolicyCacheFile(cacheFile("DE")) == shown; }, waitLimit));

    const QString url = maskedPolicy(base, german);
    EXPECT_TRUE(
        inOrder(log, {u"Privacy policy link clicked in agreement note"_s,
                      u"Retry counters reset for privacy link click"_s,
                      u"updatePrivacyPolicy called with useEnglishLink=false"_s,
                      u"Privacy policy directory not found, creating it: "_s + privacyPolicyDir(),
                      u"Policy URL: "_s + url + u", requestKey: locale_request, retryCount: 0"_s,
                      u"Starting HTTP request to: "_s + url,
                      u"HTTP request succeeded, processing content"_s,
                      u"onPrivacyPolicyLoaded called for file: "_s + cacheFile("DE"),
                      u"Downloaded %1 characters of privacy policy content"_s.arg(body.size()),
                      u"Network content loadFromString result: true"_s,
                      u"Successfully loaded privacy policy from network"_s, saving}));
    // The HTML conversion runs exactly once per loaded document.
    EXPECT_TRUE(
        log.lines()
            .filter(QRegularExpression(u"^HTML parsing completed in \\d+ ms, result: true$"_s))
            .size() == 1);
    // A German success must not touch the English address at all.
    EXPECT_EQ(server.requestsFor(policyPath("DE")).size(), 1);
    EXPECT_TRUE(server.requestsFor(policyPath("EN")).isEmpty());
    // A success clears the counters.
    EXPECT_EQ(stage.policy.retryCount(u"locale_request"_s), 0);
}

// Case one: a minimum of 1500 ms and an instant body, so one "waiting additional" line splits the
// minimum, e.g. ready in 20 ms plus 1480 ms waited. Case two: the body takes 1300 ms, longer than
// the 1000 ms minimum, so nothing is added.
TEST_F(PolicyViewTest, DocumentWaitsOutTheMinimumTimeUnlessReadingTookLonger) {
    static const QRegularExpression waiting(
        u"^Content ready in (\\d+) ms, waiting additional (\\d+) ms for animation visibility$"_s);
    const QByteArray body = page(u"Privacy"_s, u"Text."_s).toUtf8();
    const struct {
        std::chrono::milliseconds minimum;
        std::chrono::milliseconds bodyDelay;
    } cases[] = {{1500ms, 0ms}, {1000ms, 1300ms}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bodyDelay.count());
        SlowBodyServer slow(body, entry.bodyDelay);
        PolicyWindow stage(slow.base(), entry.minimum);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        // Opened on the controller directly, without the window's click handler.
        stage.policy.openFromLink(PolicyLinkSource::shareData);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shown() != Shown::loading; }, waitLimit));
        const qint64 shownAfter = clock.elapsed();
        EXPECT_EQ(stage.shown(), Shown::document);

        const QStringList waits = log.lines().filter(waiting);
        if (entry.bodyDelay < entry.minimum) {
            EXPECT_GE(shownAfter, entry.minimum.count());
            ASSERT_EQ(waits.size(), 1);
            const QRegularExpressionMatch match = waiting.match(waits.front());
            // Ready time plus extra wait equals the minimum exactly, so the wait is computed from
            // the measured ready time.
            EXPECT_EQ(match.captured(1).toInt() + match.captured(2).toInt(), entry.minimum.count());
        } else {
            // No wait on top of a slow read.
            EXPECT_TRUE(waits.isEmpty());
            EXPECT_GE(shownAfter, entry.bodyDelay.count());
            // Showing after the slow body must not add a second minimum on top, so it stays under
            // body delay plus minimum.
            EXPECT_LT(shownAfter, (entry.bodyDelay + entry.minimum).count());
        }
    }
}

// Four roads from a German request: 404 then English found; 404 both ways with English cached; 404
// both ways with nothing cached; 500 then a German cache miss, then English found. Each case lists
// the lines that must appear in order.
TEST_F(PolicyViewTest, LocaleFailuresFallBackToEnglishOnceThenToTheCacheThenToTheErrorPanel) {
    const QString english = page(u"Privacy Policy"_s, u"The English policy."_s);
    const QString cachedEnglish = page(u"Privacy Policy"_s, u"The cached English policy."_s);
    const struct {
        const char* name;
        int localeStatus;
        int englishStatus;
        bool englishCached;
        Shown shown;
        const char* text;
        QStringList lines;
    } cases[] = {
        {"locale 404, English found",
         404,
         200,
         false,
         Shown::document,
         "The English policy.",
         {u"404 error, trying English version"_s,
          u"updatePrivacyPolicy called with useEnglishLink=true"_s,
          u"Saving policy content to cache file: "_s + cacheFile("EN")}},
        {"both 404, English cached",
         404,
         404,
         true,
         Shown::document,
         "The cached English policy.",
         {u"404 error, trying English version"_s, u"Handling network failure for english_request"_s,
          u"Loading from cache: "_s + cacheFile("EN"),
          u"Successfully loaded from cache after network failure"_s}},
        {"both 404, nothing cached",
         404,
         404,
         false,
         Shown::error,
         "",
         {u"404 error, trying English version"_s, u"Handling network failure for english_request"_s,
          u"Cache file empty or not found"_s, u"All strategies exhausted, showing error UI"_s}},
        {"locale 500, English found",
         500,
         200,
         false,
         Shown::document,
         "The English policy.",
         {u"Handling network failure for locale_request"_s,
          u"Loading from cache: "_s + cacheFile("DE"), u"Retrying with English version"_s,
          u"updatePrivacyPolicy called with useEnglishLink=true"_s}},
    };
    LocalizedStrings::instance().setLocale(german);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        emptyCache();
        if (entry.englishCached)
            cachePolicy("EN", cachedEnglish);
        server.clearRequests();
        server.setResponse(policyPath("DE"), ScriptedResponse::withStatus(entry.localeStatus));
        // Only 200 and 404 occur for English in these cases, so any other status is mapped to 404.
        server.setResponse(policyPath("EN"), entry.englishStatus == 200
                                                 ? ScriptedResponse::ok(english.toUtf8())
                                                 : ScriptedResponse::withStatus(404));
        PolicyWindow stage(base);
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(openAndWaitFor(stage, log, entry.shown, entry.text, entry.lines));
        // Settled: nothing else follows.
        QTest::qWait(100);
        EXPECT_EQ(stage.shown(), entry.shown);
        // Each address is asked exactly once in every case: the English fallback happens once, and
        // a 500 does not repeat the German request.
        EXPECT_EQ(server.requestsFor(policyPath("DE")).size(), 1);
        EXPECT_EQ(server.requestsFor(policyPath("EN")).size(), 1);
        // The 404 line appears only on the 404 road, never after the 500.
        EXPECT_EQ(log.lines().count(u"404 error, trying English version"_s),
                  entry.localeStatus == 404 ? 1 : 0);
    }
}

// With a dead address every request fails to connect, so only the caches decide what shows: German
// first, then English, then the error panel.
TEST_F(PolicyViewTest, WithoutNetworkTheCacheOfTheLanguageThenOfEnglishIsShown) {
    const QString german = page(u"Datenschutz"_s, u"Gespeicherte Fassung."_s);
    const QString english = page(u"Privacy"_s, u"Stored English."_s);
    const struct {
        const char* name;
        bool germanCached;
        bool englishCached;
        Shown shown;
        const char* text;
        QStringList lines;
    } cases[] = {
        {"language cached",
         true,
         true,
         Shown::document,
         "Gespeicherte Fassung.",
         {u"Handling network failure for locale_request"_s,
          u"Successfully loaded from cache after network failure"_s}},
        {"English cached",
         false,
         true,
         Shown::document,
         "Stored English.",
         {u"Handling network failure for locale_request"_s, u"Retrying with English version"_s,
          u"Handling network failure for english_request"_s,
          u"Successfully loaded from cache after network failure"_s}},
        {"nothing cached",
         false,
         false,
         Shown::error,
         "",
         {u"Handling network failure for locale_request"_s, u"Retrying with English version"_s,
          u"Handling network failure for english_request"_s,
          u"All strategies exhausted, showing error UI"_s}},
    };
    // The literal 1 is used because the local QString named german hides the locale constant of
    // that name inside this test.
    LocalizedStrings::instance().setLocale(1);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        emptyCache();
        if (entry.germanCached)
            cachePolicy("DE", german);
        if (entry.englishCached)
            cachePolicy("EN", english);
        // A fresh dead address for each case.
        PolicyWindow stage(deadBase());
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(openAndWaitFor(stage, log, entry.shown, entry.text, entry.lines));
        // A German cache hit ends the road before English is tried.
        if (entry.germanCached) {
            EXPECT_FALSE(log.contains(u"Retrying with English version"_s));
        }
    }
}

// An empty body and one over the size limit are both refused; a cached English copy is shown if
// present, otherwise the error panel.
TEST_F(PolicyViewTest, EmptyOrOversizedBodiesShowTheCacheOrTheErrorPanel) {
    const QString cached = page(u"Privacy"_s, u"From the cache."_s);
    // 50 MiB, far above the 8388608-byte limit the log line names.
    const QByteArray huge(50 * 1024 * 1024, 'a');
    const struct {
        const char* name;
        QByteArray body;
        bool cachedBefore;
        Shown shown;
        QString line;
    } cases[] = {
        {"empty, cached",
         {},
         true,
         Shown::document,
         u"Downloaded content is empty. Attempting to load from local storage."_s},
        {"empty, nothing cached", {}, false, Shown::error, u"Cache failed, showing error UI"_s},
        {"50 MB, cached", huge, true, Shown::document,
         u"Privacy policy content is larger than 8388608 bytes. Attempting to load from local "
         u"storage."_s},
        {"50 MB, nothing cached", huge, false, Shown::error, u"Cache failed, showing error UI"_s},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        emptyCache();
        if (entry.cachedBefore)
            cachePolicy("EN", cached);
        server.setResponse(policyPath("EN"), ScriptedResponse::ok(entry.body));
        PolicyWindow stage(base);
        showAndSettle(*stage.window);
        LogCapture log;
        stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
        // The window keeps turning while the body arrives and is refused.
        const qint64 stall = longestStallUntil([&] { return stage.shown() != Shown::loading; });
        EXPECT_LT(stall, 500);
        EXPECT_EQ(stage.shown(), entry.shown) << log.text().toStdString();
        EXPECT_TRUE(log.contains(entry.line)) << log.text().toStdString();
        // A refused body never counts as a network success.
        EXPECT_FALSE(log.contains(u"HTTP request succeeded, processing content"_s) &&
                     log.contains(u"Successfully loaded privacy policy from network"_s));
        if (entry.cachedBefore) {
            EXPECT_TRUE(stage.document().contains(u"From the cache."_s));
        }
        // The cache keeps its last good document.
        EXPECT_EQ(readPolicyCacheFile(cacheFile("EN")), entry.cachedBefore ? cached : QString());
    }
}

// A body that ends before its announced length fails the request, so the network-failure road is
// taken just as for a dead address.
TEST_F(PolicyViewTest, ABodyThatBreaksOffTakesTheNetworkFailureRoad) {
    const QByteArray germanBody = page(u"Datenschutz"_s, u"Abgebrochene Fassung."_s).toUtf8();
    const QByteArray englishBody = page(u"Privacy"_s, u"The English policy."_s).toUtf8();
    // All of the body, then the connection closes before the longer length announced.
    const auto overAnnounced = [](QByteArray body) {
        ScriptedResponse response = ScriptedResponse::ok(body);
        response.headers = {{"Content-Length", QByteArray::number(body.size() + 500)}};
        response.dropAfterBytes = body.size();
        return response;
    };
    // Half of the body under its true length, then the connection closes.
    const auto cutInHalf = [](QByteArray body) {
        ScriptedResponse response = ScriptedResponse::ok(body);
        response.dropAfterBytes = body.size() / 2;
        return response;
    };
    const struct {
        const char* name;
        ScriptedResponse englishResponse;
        bool germanCached;
        Shown shown;
        const char* text;
        int englishRequests;
        QStringList lines;
    } cases[] = {
        {"English found",
         ScriptedResponse::ok(englishBody),
         false,
         Shown::document,
         "The English policy.",
         1,
         {u"Handling network failure for locale_request"_s,
          u"Loading from cache: "_s + cacheFile("DE"), u"Retrying with English version"_s,
          u"Successfully loaded privacy policy from network"_s,
          u"Saving policy content to cache file: "_s + cacheFile("EN")}},
        {"language cached",
         ScriptedResponse::ok(englishBody),
         true,
         Shown::document,
         "Gespeicherte Fassung.",
         0,
         {u"Handling network failure for locale_request"_s,
          u"Successfully loaded from cache after network failure"_s}},
        {"English breaks off too",
         cutInHalf(englishBody),
         false,
         Shown::error,
         "",
         1,
         {u"Handling network failure for locale_request"_s, u"Retrying with English version"_s,
          u"Handling network failure for english_request"_s,
          u"Loading from cache: "_s + cacheFile("EN"),
          u"All strategies exhausted, showing error UI"_s}},
    };
    LocalizedStrings::instance().setLocale(german);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        emptyCache();
        if (entry.germanCached)
            cachePolicy("DE", page(u"Datenschutz"_s, u"Gespeicherte Fassung."_s));
        server.clearRequests();
        // Both kinds of break are used on the German address; either must lead to the failure
        // road.
        server.setResponse(policyPath("DE"),
                           entry.germanCached ? cutInHalf(germanBody) : overAnnounced(germanBody));
        server.setResponse(policyPath("EN"), entry.englishResponse);
        PolicyWindow stage(base);
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(openAndWaitFor(stage, log, entry.shown, entry.text, entry.lines));
        // Settled: no further request, and the broken document never reaches the cache.
        QTest::qWait(100);
        EXPECT_EQ(stage.shown(), entry.shown);
        EXPECT_EQ(server.requestsFor(policyPath("DE")).size(), 1);
        // A German cache hit needs no English request, hence zero in that case.
        EXPECT_EQ(server.requestsFor(policyPath("EN")).size(), entry.englishRequests);
        // The broken German body is never saved.
        EXPECT_FALSE(log.contains(u"Saving policy content to cache file: "_s + cacheFile("DE")));
    }
}

// A second open while the first request is still pending must cancel it, whether the first answer
// is late or already in and waiting out a long minimum time.
TEST_F(PolicyViewTest, ANewRequestCancelsTheRunningOneAndOnlyTheNewDocumentShows) {
    const QString first = page(u"Privacy"_s, u"First answer."_s);
    const QString second = page(u"Privacy"_s, u"Second answer."_s);
    const struct {
        const char* name;
        // The first answer is late, or on time but waiting out a long minimum time.
        std::chrono::milliseconds firstDelay;
        std::chrono::milliseconds minimum;
        QString clickWhen;
    } cases[] = {
        {"awaiting the answer", 10000ms, 50ms, u"Starting HTTP request to: "_s},
        {"waiting out the minimum", 0ms, 3000ms, u"Content ready in "_s},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        emptyCache();
        server.clearRequests();
        ScriptedResponse late = ScriptedResponse::ok(first.toUtf8());
        late.delay = entry.firstDelay;
        // The first request to this path gets `late`, the second gets the second document.
        server.setResponses(policyPath("EN"), {late, ScriptedResponse::ok(second.toUtf8())});
        PolicyWindow stage(base, entry.minimum);
        LogCapture log;
        stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
        // Waiting for exactly one request also makes sure the first request has reached the server
        // before the second open.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !log.lines().filter(entry.clickWhen).isEmpty() &&
                       server.requestsFor(policyPath("EN")).size() == 1;
            },
            waitLimit));
        // A short minimum for the second request, so its document shows quickly.
        stage.policy.setMinimumDisplayDelay(50ms);
        stage.window->openPrivacyPolicy(PolicyLinkSource::shareData);
        // The new request puts the pop-up back to loading at once.
        EXPECT_EQ(stage.shown(), Shown::loading);
        ASSERT_TRUE(waitForLine(log, u"Successfully loaded privacy policy from network"_s))
            << log.text().toStdString();
        EXPECT_TRUE(stage.document().contains(u"Second answer."_s));
        EXPECT_EQ(server.requestsFor(policyPath("EN")).size(), 2);
        // The first request is cancelled exactly once.
        EXPECT_EQ(log.lines().count(u"Cancelling ongoing policy request"_s), 1);
        EXPECT_TRUE(inOrder(log, {u"Privacy policy link clicked in share data section"_s,
                                  u"Policy URL: "_s + maskedPolicy(base, 0) +
                                      u", requestKey: locale_request, retryCount: 0"_s,
                                  u"Cancelling ongoing policy request"_s,
                                  u"Starting HTTP request to: "_s + maskedPolicy(base, 0)}));
        // Only a request still waiting for its answer reports being cancelled; in the minimum-time
        // case the network part had already finished.
        if (entry.firstDelay > 0ms) {
            EXPECT_TRUE(waitForLine(log, u"HTTP request was cancelled"_s));
        }
        // The cancelled answer never replaces the new document.
        QTest::qWait(200);
        EXPECT_TRUE(stage.document().contains(u"Second answer."_s));
        EXPECT_EQ(log.lines().count(u"Successfully loaded privacy policy from network"_s), 1);
    }
}

// After retryLimit calls without a reset, the next call asks the cache instead of the network,
// with and without a cached copy.
TEST_F(PolicyViewTest, AFourthRequestWithoutResetGoesStraightToTheCache) {
    ScriptedResponse never = ScriptedResponse::ok(page(u"P"_s, u"late"_s).toUtf8());
    // The answer never comes within the test, so every call stays pending.
    never.delay = 30000ms;
    server.setResponse(policyPath("EN"), never);
    const QString cached = page(u"Privacy"_s, u"Cached copy."_s);
    for (const bool hasCache : {true, false}) {
        SCOPED_TRACE(hasCache);
        emptyCache();
        if (hasCache)
            cachePolicy("EN", cached);
        server.clearRequests();
        PolicyWindow stage(base);
        for (int request = 1; request <= PolicyController::retryLimit; ++request) {
            // updatePrivacyPolicy(false) asks for the locale address, which is English here, so
            // requests land on the "EN" path.
            stage.policy.updatePrivacyPolicy(false);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return server.requestsFor(policyPath("EN")).size() == request; }, waitLimit));
        }
        // Three calls leave the counter at 3, and the final count of 3 server requests below shows
        // the limit is reached there.
        EXPECT_EQ(stage.policy.retryCount(u"locale_request"_s), 3);
        LogCapture log;
        // The fourth call's fallback runs within the call: the log order is checked right after
        // it, without any wait.
        stage.policy.updatePrivacyPolicy(false);
        EXPECT_TRUE(inOrder(log, {u"Policy URL: "_s + maskedPolicy(base, 0) +
                                      u", requestKey: locale_request, retryCount: 3"_s,
                                  u"Retry limit reached for locale_request. Using final fallback"_s,
                                  u"Final fallback: attempting cache load for "_s + cacheFile("EN"),
                                  hasCache ? u"Successfully loaded from cache"_s
                                           : u"Cache failed, showing error UI"_s}));
        EXPECT_FALSE(log.contains(u"Starting HTTP request to: "_s + maskedPolicy(base, 0)));
        EXPECT_EQ(stage.shown(), hasCache ? Shown::document : Shown::error);
        QTest::qWait(100);
        // No fourth request ever reaches the server.
        EXPECT_EQ(server.requestsFor(policyPath("EN")).size(), 3);
    }
}

// 503 with English and no cache leads to the error panel; its retry button must start a new locale
// request with the counter back at zero.
TEST_F(PolicyViewTest, RetryOnTheErrorPanelStartsAFreshLocaleRequest) {
    server.setResponse(policyPath("EN"), ScriptedResponse::withStatus(503));
    PolicyWindow stage(base);
    showAndSettle(*stage.window);
    stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shown() == Shown::error; }, waitLimit));
    EXPECT_TRUE(stage.view.isOpen());
    // Found by its visible text, then checked to be the view's own retry button.
    QPushButton* retry = findButton<QPushButton>(*stage.view.panel(), text(TextId::retry));
    ASSERT_EQ(retry, stage.view.retryButton());
    // The error state shows no document text.
    EXPECT_TRUE(stage.document().isEmpty());

    server.setResponse(policyPath("EN"),
                       ScriptedResponse::ok(page(u"Privacy"_s, u"Back online."_s).toUtf8()));
    LogCapture log;
    click(retry);
    // Clicking puts the pop-up into loading at once.
    EXPECT_EQ(stage.shown(), Shown::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shown() == Shown::document; }, waitLimit));
    EXPECT_TRUE(stage.document().contains(u"Back online."_s));
    EXPECT_TRUE(stage.view.isOpen());
    EXPECT_TRUE(inOrder(log, {u"Retry button clicked - starting privacy policy download"_s,
                              u"Retry counters reset for manual retry attempt"_s,
                              u"updatePrivacyPolicy called with useEnglishLink=false"_s,
                              u"Policy URL: "_s + maskedPolicy(base, 0) +
                                  u", requestKey: locale_request, retryCount: 0"_s}));
}

// Locales 9 and 10 both ask for the "zh-CN" policy and locale 11 asks for "UK"; each saves under
// that same code.
TEST_F(PolicyViewTest, ChineseLocalesShareOnePolicyAndUkrainianHasItsOwn) {
    const struct {
        int locale;
        const char* code;
    } cases[] = {{9, "zh-CN"}, {10, "zh-CN"}, {11, "UK"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.code);
        emptyCache();
        server.clearRequests();
        LocalizedStrings::instance().setLocale(entry.locale);
        const QString body = page(u"Policy"_s, QString::fromLatin1(entry.code));
        server.setResponse(policyPath(entry.code), ScriptedResponse::ok(body.toUtf8()));
        PolicyWindow stage(base);
        LogCapture log;
        stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
        ASSERT_TRUE(
            waitForLine(log, u"Saving policy content to cache file: "_s + cacheFile(entry.code)))
            << log.text().toStdString();
        // Exactly one request in all, so no English fallback follows a successful answer.
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requestsFor(policyPath(entry.code)).size(), 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return readPolicyCacheFile(cacheFile(entry.code)) == body; }, waitLimit));
    }
}

// Before any request, the error panel is built from the cache state: with no cache it shows three
// texts in order and a retry button; with an English copy cached it has no labels, no visible
// retry and no height.
TEST_F(PolicyViewTest, ErrorPanelStartsEmptyWhenAPolicyIsCached) {
    {
        PolicyWindow stage(base);
        EXPECT_TRUE(stage.view.errorPanel()->isVisibleTo(stage.view.panel()));
        QStringList texts;
        for (const QLabel* label : stage.view.errorPanel()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        EXPECT_EQ(texts, (QStringList{text(TextId::noConnection), text(TextId::connectFailed),
                                      text(TextId::checkConnection)}));
        EXPECT_EQ(stage.view.retryButton()->text(), text(TextId::retry));
        EXPECT_TRUE(stage.view.retryButton()->isVisibleTo(stage.view.panel()));
    }
    cachePolicy("EN", page(u"Privacy"_s, u"Cached."_s));
    PolicyWindow stage(base);
    EXPECT_TRUE(stage.view.errorPanel()->findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(stage.view.retryButton()->isVisibleTo(stage.view.panel()));
    EXPECT_EQ(stage.view.errorPanel()->height(), 0);
}

// Leaving the page, confirming cancel and destroying the window each end the policy request or
// close the pop-up.
TEST_F(PolicyViewTest, PageChangesCloseAndTeardownStopTheRequest) {
    ScriptedResponse late = ScriptedResponse::ok(page(u"Privacy"_s, u"Late."_s).toUtf8());
    late.delay = 10000ms;
    server.setResponse(policyPath("EN"), late);

    PolicyWindow stage(base);
    showAndSettle(*stage.window);
    LogCapture log;
    stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
    // Waits until the request has reached the server, so there is something to cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, waitLimit));
    // Every page starts by clearing the content, which closes the pop-up and stops the policy
    // request.
    stage.window->showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
    EXPECT_TRUE(log.contains(u"Cancelling ongoing policy request"_s));
    EXPECT_TRUE(waitForLine(log, u"HTTP request was cancelled"_s));
    EXPECT_FALSE(stage.policy.isRequestRunning());
    EXPECT_FALSE(stage.view.isOpen());

    // The cancel confirmation closes the pop-up.
    stage.view.openPopup();
    EXPECT_TRUE(stage.view.isOpen());
    stage.window->onCloseRequested();
    EXPECT_FALSE(stage.view.isOpen());

    // A window torn down mid-request ends it quietly, whether it awaits the answer or the
    // end of the minimum time.
    for (const std::chrono::milliseconds delay : {10000ms, 0ms}) {
        late.delay = delay;
        server.setResponse(policyPath("EN"), late);
        PolicyWindow doomed(base, 5000ms);
        LogCapture teardown;
        doomed.window->openPrivacyPolicy(PolicyLinkSource::shareData);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The start line marks a pending request; the "Content ready in" line marks the
                // minimum-time wait.
                return delay > 0ms ? teardown.contains(u"Starting HTTP request to: "_s +
                                                       maskedPolicy(base, 0))
                                   : !teardown.lines().filter(u"Content ready in "_s).isEmpty();
            },
            waitLimit));
        QTest::qWait(50);
        // Destroying the window mid-request must cancel right away.
        doomed.window.reset();
        EXPECT_TRUE(teardown.contains(u"Cancelling ongoing policy request"_s));
        // Time for any late answer or timer, after which no success may be logged.
        QTest::qWait(200);
        EXPECT_FALSE(teardown.contains(u"Successfully loaded privacy policy from network"_s));
    }
}

// A document just under the converter's length limit is converted away from the window's thread,
// so the loop stall stays well below the conversion time.
TEST_F(PolicyViewTest, ADocumentAtTheConverterLimitIsConvertedAwayFromTheWindow) {
    static const QRegularExpression parsed(
        u"^HTML parsing completed in (\\d+) ms, result: true$"_s);
    const QString paragraph =
        u"<p>"_s + u"Data <b>kept</b> for the installer. "_s.repeated(100) + u"</p>"_s;
    QString html = u"<html><body>"_s;
    // Adds paragraphs while the result stays under maxHtmlLength minus 100, which leaves room for
    // the closing tags.
    while (html.size() + paragraph.size() < HtmlRichTextConverter::maxHtmlLength - 100)
        html += paragraph;
    html += u"</body></html>"_s;
    server.setResponse(policyPath("EN"), ScriptedResponse::ok(html.toUtf8()));
    PolicyWindow stage(base);
    showAndSettle(*stage.window);
    LogCapture log;
    stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
    const qint64 stall = longestStallUntil([&] { return stage.shown() != Shown::loading; });
    ASSERT_EQ(stage.shown(), Shown::document) << log.text().toStdString();
    const QStringList lines = log.lines().filter(parsed);
    ASSERT_EQ(lines.size(), 1);
    // Converting in the window's thread would stall it for the whole conversion; only
    // showing the finished document remains there.
    const qint64 conversion = parsed.match(lines.front()).captured(1).toLongLong();
    // The bound is 60% of the conversion time but at least 100 ms, e.g. 400 ms of conversion
    // allows a 240 ms stall and 120 ms allows 100.
    EXPECT_LT(stall, std::max<qint64>(100, conversion * 6 / 10))
        << "conversion took " << conversion << " ms";
}

// Mail and web links in the policy go to the desktop; a file link does not, though the recorder
// listens for file URLs too.
TEST_F(PolicyViewTest, LinksInThePolicyOpenOnlyWebAndMailAddresses) {
    LinkRecorder opened;

    PolicyWindow stage(base);
    showAndSettle(*stage.window);
    ASSERT_TRUE(stage.view.renderPolicy(
        u"<html><body><p>Write to <a href=\"mailto:privacy@velmora.example\">privacy</a> or "
        u"read <a href=\"https://www.velmora.example/terms\">the terms</a>.</p></body></html>"_s));
    stage.view.openPopup();
    QTextBrowser* browser = stage.view.documentText();
    // Moves one character into the found word so the click lands inside the link, at the centre of
    // the cursor's rectangle in viewport coordinates.
    const auto clickText = [&](const QString& word) {
        QTextCursor cursor = browser->document()->find(word);
        ASSERT_FALSE(cursor.isNull()) << word.toStdString();
        cursor.setPosition(cursor.selectionStart() + 1);
        const QPoint at = browser->cursorRect(cursor).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    };
    clickText(u"privacy"_s);
    clickText(u"the terms"_s);
    // Emitted directly, since no file link exists in the document; the expected list then proves
    // it never reached the desktop.
    Q_EMIT browser->anchorClicked(QUrl(u"file:///etc/passwd"_s));
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(u"mailto:privacy@velmora.example"_s),
                                        QUrl(u"https://www.velmora.example/terms"_s)}));
}

// The anchors of a document, in order.
QStringList anchorsOf(const QTextDocument& document) {
    // Walks every fragment of every block and collects the target of each anchor, in document
    // order.
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (const QTextCharFormat format = fragment.fragment().charFormat(); format.isAnchor())
                anchors << format.anchorHref();
    return anchors;
}

// A relative anchor is resolved against the policy address of the language that was current when
// preparePolicy was called, not when the conversion ran.
TEST_F(PolicyViewTest, RelativeLinksTakeTheLanguageOfTheMomentTheConversionWasAskedFor) {
    LocalizedStrings::instance().setLocale(german);
    PolicyWindow stage(base);
    // Every pool thread held, so the conversion can only run after the language has changed.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // One blocking task per pool thread: each signals `held` then waits on `release`, so a
    // conversion queued on the global pool cannot start yet.
    const int threads = pool.maxThreadCount();
    QSemaphore held;
    QSemaphore release;
    for (int thread = 0; thread < threads; ++thread)
        pool.start([&] {
            held.release();
            release.acquire();
        });
    // Waits until every thread is actually blocked before asking for the conversion.
    ASSERT_TRUE(held.tryAcquire(threads, waitLimit));
    Outcome<PreparedPolicy> prepared;
    record(stage.view.preparePolicy(
               u"<html><body><p><a href=\"#contact\">contact</a></p></body></html>"_s),
           prepared);
    // The language switches while the conversion is still queued, then the pool is released.
    LocalizedStrings::instance().setLocale(0);
    release.release(threads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.value.has_value(); }, waitLimit));
    ASSERT_NE(prepared.value->document, nullptr);
    // The anchor carries the German policy address, e.g. policyUrl(german) followed by "#contact".
    EXPECT_EQ(anchorsOf(*prepared.value->document).join(u' ').toStdString(),
              (policyUrl(german) + u"#contact"_s).toStdString());
}

// Pictures of the pop-up in its three states in four languages, named
// policy-<state>-<locale>.png in the build's test-artifacts folder.
TEST_F(PolicyViewTest, ScreenshotsOfEveryStateInFourLanguages) {
    // Pictures are written to the build's artifacts folder, created here if missing.
    const QString folder = QStringLiteral(LUMO_TEST_ARTIFACTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        int locale;
        const char* code;
        QString document;
    } languages[] = {
        {0, "EN",
         u"<html><body><h3>Privacy Policy</h3><p>This policy explains which data the installer "
         u"collects, why it does so and how long it keeps it.</p><h4>1. Data we collect</h4>"
         u"<p>Only what the installation needs: the product version, the language and, with "
         u"your consent, anonymous usage data.</p><h4>2. Contact</h4><p>Write to "
         u"<a href=\"mailto:privacy@velmora.example\">privacy@velmora.example</a>.</p>"
         u"</body></html>"_s},
        {1, "DE",
         u"<html><body><h3>Datenschutzerkl\u00E4rung</h3><p>Diese Erkl\u00E4rung beschreibt, "
         u"welche Daten das Installationsprogramm erhebt, wozu und wie lange es sie "
         u"aufbewahrt.</p><h4>1. Erhobene Daten</h4><p>Nur was die Installation braucht: die "
         u"Produktversion, die Sprache und, mit Ihrer Zustimmung, anonyme Nutzungsdaten.</p>"
         u"<h4>2. Kontakt</h4><p>Schreiben Sie an <a href=\"mailto:privacy@velmora.example\">"
         u"privacy@velmora.example</a>.</p></body></html>"_s},
        {7, "JA",
         u"<html><body><h3>\u30D7\u30E9\u30A4\u30D0\u30B7\u30FC\u30DD\u30EA\u30B7\u30FC</h3>"
         u"<p>\u3053\u306E\u30DD\u30EA\u30B7\u30FC\u306F\u3001\u30A4\u30F3\u30B9\u30C8\u30FC"
         u"\u30E9\u30FC\u304C\u53CE\u96C6\u3059\u308B\u30C7\u30FC\u30BF\u3068\u305D\u306E"
         u"\u5229\u7528\u65B9\u6CD5\u3092\u8AAC\u660E\u3057\u307E\u3059\u3002</p><h4>1. "
         u"\u53CE\u96C6\u3059\u308B\u30C7\u30FC\u30BF</h4><p>\u88FD\u54C1\u306E\u30D0\u30FC"
         u"\u30B8\u30E7\u30F3\u3001\u8A00\u8A9E\u3001\u540C\u610F\u3092\u3044\u305F\u3060"
         u"\u3044\u305F\u5834\u5408\u306E\u533F\u540D\u306E\u5229\u7528\u30C7\u30FC\u30BF"
         u"\u306E\u307F\u3002</p></body></html>"_s},
        {8, "RU",
         u"<html><body><h3>\u041F\u043E\u043B\u0438\u0442\u0438\u043A\u0430 \u043A\u043E\u043D"
         u"\u0444\u0438\u0434\u0435\u043D\u0446\u0438\u0430\u043B\u044C\u043D\u043E\u0441\u0442"
         u"\u0438</h3><p>\u042D\u0442\u0430 \u043F\u043E\u043B\u0438\u0442\u0438\u043A\u0430 "
         u"\u043E\u0431\u044A\u044F\u0441\u043D\u044F\u0435\u0442, \u043A\u0430\u043A\u0438"
         u"\u0435 \u0434\u0430\u043D\u043D\u044B\u0435 \u0441\u043E\u0431\u0438\u0440\u0430"
         u"\u0435\u0442 \u0443\u0441\u0442\u0430\u043D\u043E\u0432\u0449\u0438\u043A \u0438 "
         u"\u043A\u0430\u043A \u043E\u043D\u0438 \u0438\u0441\u043F\u043E\u043B\u044C\u0437"
         u"\u0443\u044E\u0442\u0441\u044F.</p></body></html>"_s},
    };
    for (const auto& language : languages) {
        LocalizedStrings::instance().setLocale(language.locale);
        server.setResponse(policyPath(language.code),
                           ScriptedResponse::ok(language.document.toUtf8()));
        // States run in this order per language, so the loading case can put back the normal
        // response for the one after it.
        for (const Shown state : {Shown::document, Shown::loading, Shown::error}) {
            const QString file = u"%1/policy-%2-%3.png"_s.arg(
                folder, QString::fromLatin1(nameOf(state)), localeName(language.locale));
            SCOPED_TRACE(file.toStdString());
            emptyCache();
            // An empty answer held for 30 seconds keeps the pop-up loading while the picture is
            // taken.
            if (state == Shown::loading) {
                ScriptedResponse late = ScriptedResponse::ok({});
                late.delay = 30000ms;
                server.setResponse(policyPath(language.code), late);
            }
            Outcome<bool> consent;
            // The error state uses a dead address; with the cache emptied, nothing can be shown.
            PolicyWindow stage(state == Shown::error ? deadBase() : base);
            MainWindow& window = *stage.window;
            // The data-sharing page, one of the two pages with a policy link.
            record(window.askIfUserAgreeShareData(), consent);
            showAndSettle(window);
            stage.window->openPrivacyPolicy(PolicyLinkSource::agreementNote);
            ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shown() == state; }, waitLimit));
            if (state == Shown::loading) {
                // Waits until the animation has a frame, so the picture shows the spinner rather
                // than an empty label.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return !stage.view.loadingImage()->movie()->currentImage().isNull(); },
                    waitLimit));
                // Restores the normal response so the pending request does not affect the next
                // state.
                server.setResponse(policyPath(language.code),
                                   ScriptedResponse::ok(language.document.toUtf8()));
            }
            if (state == Shown::error) {
                // The error picture is decoded asynchronously, so the shot waits for it before the
                // readability check.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const auto* picture = stage.view.errorPanel()->findChild<QLabel*>(
                            u"policyNoConnectionImage"_s);
                        return picture && !picture->pixmap().isNull();
                    },
                    waitLimit));
                expectReadable(window, *stage.view.errorPanel(), true);
            }
            // Lets pending paints and layouts finish before the grab.
            QApplication::processEvents();
            EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
        }
    }
}

} // namespace
} // namespace lumo::ui

#include "policy_view_test.moc"
