/*
 * Drives the asynchronous reachability check against scripted local servers. Only a direct answer
 * with status 200 whose body arrives whole counts as reachable. Redirects, other statuses, cut
 * bodies, bodies over hlp::maxCheckedBodySize and missing servers all count as unreachable. A
 * cancelled token ends the check with OperationCancelled. answer maps the coroutine's outcomes to
 * an enum, checked runs it to completion in a nested loop, and check also fails the test if a
 * check was cancelled.
 */
#include "repository/uri_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::LogCapture;
using test::ScriptedResponse;

enum class Answer { reachable, unreachable, cancelled };

// QCoro::waitFor would wait for ever on a task that throws.
QCoro::Task<Answer> answer(QUrl uri, CancellationToken token) {
    try {
        // A true result maps to reachable and false to unreachable. Only OperationCancelled is
        // caught here.
        co_return co_await hlp::checkUriAsync(uri, token) ? Answer::reachable : Answer::unreachable;
    } catch (const OperationCancelled&) {
        co_return Answer::cancelled;
    }
}

Answer checked(const QUrl& uri, CancellationToken token) {
    return QCoro::waitFor(answer(uri, token));
}

bool check(const QUrl& uri) {
    // A default-constructed token that nothing cancels, so a cancelled answer here is a test
    // failure.
    const Answer result = checked(uri, {});
    EXPECT_NE(result, Answer::cancelled);
    return result == Answer::reachable;
}

TEST(CheckUri, OnlyAStatusOfExactly200Counts) {
    HttpTestServer server;
    server.setResponse("/ok", ScriptedResponse::ok("<html>terms</html>"));
    server.setResponse("/empty", ScriptedResponse::ok({}));
    server.setResponse("/no-content", ScriptedResponse::withStatus(204));
    server.setResponse("/missing", ScriptedResponse::withStatus(404, "not here"));
    server.setResponse("/broken", ScriptedResponse::withStatus(500, "broken"));
    server.setResponse("/moved", ScriptedResponse::redirect("/missing"));
    server.setResponse("/moved-to-ok", ScriptedResponse::redirect("/ok", 301));
    ScriptedResponse cut = ScriptedResponse::ok(QByteArray(100000, 'x'));
    cut.dropAfterBytes = 1000;
    server.setResponse("/cut", cut);

    const LogCapture log;
    // /empty is reachable because its status is 200 even with no body. /no-content is not, since
    // 204 is not exactly 200.
    const struct {
        const char* target;
        bool reachable;
    } cases[] = {
        {"/ok?cb=1700000000000", true},
        {"/empty", true},
        {"/no-content", false},
        {"/missing", false},
        {"/broken", false},
        {"/moved", false},
        // Redirects are not followed, whatever they lead to.
        {"/moved-to-ok", false},
        {"/cut", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(check(server.url(QString::fromLatin1(testCase.target))), testCase.reachable)
            << testCase.target;
    }
    // Each target was fetched once directly. A second request would have come from following
    // /moved or /moved-to-ok.
    EXPECT_TRUE(server.requestsFor("/missing").size() == 1) << "the redirect was followed";
    EXPECT_TRUE(server.requestsFor("/ok").size() == 1) << "the redirect was followed";
    // Finding a page unreachable is not something the check writes to the log.
    EXPECT_TRUE(log.lines().isEmpty()) << log.text().toStdString();
}

TEST(CheckUri, NoServerAndAnOversizedBodyAreUnreachable) {
    // Binding a listener and then closing it yields a local port with nothing listening behind it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(check(QUrl(QStringLiteral("http://127.0.0.1:%1/terms").arg(port))));
    EXPECT_FALSE(check(QUrl(QStringLiteral("not a url"))));
    EXPECT_FALSE(check(QUrl()));

    HttpTestServer server;
    // One byte over hlp::maxCheckedBodySize is enough to make an otherwise good 200 unreachable.
    server.setResponse("/huge", ScriptedResponse::ok(QByteArray(hlp::maxCheckedBodySize + 1, 'x')));
    EXPECT_FALSE(check(server.url("/huge")));
}

TEST(CheckUri, SendsABrowserUserAgentPickedAtRandom) {
    HttpTestServer server;
    server.setResponse("/page", ScriptedResponse::ok("page"));
    QSet<QByteArray> seen;
    // Forty checks against one page. Every User-Agent sent must be one of hlp::checkUserAgents,
    // and all of them must turn up.
    for (int attempt = 0; attempt < 40; ++attempt)
        ASSERT_TRUE(check(server.url("/page")));
    for (const test::RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        const QByteArray agent = request.header("User-Agent");
        EXPECT_TRUE(std::any_of(hlp::checkUserAgents.begin(), hlp::checkUserAgents.end(),
                                [&agent](QStringView known) { return known.toUtf8() == agent; }))
            << agent.toStdString();
        seen.insert(agent);
    }
    // Forty uniform picks leave one of three out with a chance of about 3e-7.
    EXPECT_EQ(seen.size(), 3);
}

TEST(CheckUri, CancellationAbortsAStalledCheck) {
    HttpTestServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(QByteArray(10000, 'x'));
    stalled.stallAfterBytes = 100;
    server.setResponse("/stalled", stalled);
    CancellationToken token;
    // The timer cancels a copy of the token, and the check must see it, so copies share one
    // cancelled state.
    QTimer::singleShot(200ms, [token]() mutable { token.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(checked(server.url("/stalled"), token), Answer::cancelled);
    // Cancellation aborts the stalled reply instead of waiting for data that never comes.
    EXPECT_LT(clock.elapsed(), 5000);

    // Cancelled before the server has answered at all.
    ScriptedResponse slow = ScriptedResponse::ok("late");
    slow.delay = 2000ms;
    server.setResponse("/slow", slow);
    CancellationToken early;
    QTimer::singleShot(50ms, [early]() mutable { early.cancel(); });
    clock.restart();
    EXPECT_EQ(checked(server.url("/slow"), early), Answer::cancelled);
    // The check returns well before the 2000 ms delay, so it did not wait for the answer.
    EXPECT_LT(clock.elapsed(), 1500);

    CancellationToken already;
    // A token cancelled before the call still ends the check with OperationCancelled.
    already.cancel();
    EXPECT_EQ(checked(server.url("/stalled"), already), Answer::cancelled);
}

} // namespace
} // namespace lumo
