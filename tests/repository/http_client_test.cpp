#include "repository/http_client.h"
#include "tests/support/http_test_server.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::ScriptedResponse;

QByteArray patternBody(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

ScriptedResponse trickled(const QByteArray& body, qint64 bytes, std::chrono::milliseconds every) {
    ScriptedResponse response = ScriptedResponse::ok(body);
    response.trickleBytes = bytes;
    response.trickleInterval = every;
    return response;
}

HttpClient clientWithFloor(const QUrl& url) {
    // The idle timeout stays at its minute: only the floor can end these transfers in time.
    return makeHttpClient(url.toString(), defaultIdleTimeout, RateFloor{512, 300ms});
}

// Documents and answers fetched whole (metadata, index, geolocation) have the floor too.
TEST(HttpClientRateFloor, SlowAnswersFailWithinAWindowSteadyOnesArrive) {
    HttpTestServer server;
    const QByteArray body = patternBody(64 * 1024);
    // At most 256 body bytes in any 300 ms, the head in the first piece.
    server.setResponse("/slow-body", trickled(body, 64, 100ms));
    // The head alone takes longer than a window: no body byte arrives in the first.
    server.setResponse("/slow-head", trickled(body, 4, 50ms));
    // Longer than two windows in all, far above the floor in each.
    server.setResponse("/steady", trickled(body, 4096, 50ms));

    for (const char* path : {"/slow-body", "/slow-head"}) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        clock.start();
        const FetchedBody fetched = QCoro::waitFor(
            fetchBodyOrFailure(clientWithFloor(server.url(QString::fromLatin1(path))), 1 << 20));
        EXPECT_FALSE(fetched.body);
        EXPECT_EQ(fetched.failure.code, int(QNetworkReply::TimeoutError));
        EXPECT_EQ(fetched.failure.message, "fewer than 512 bytes in 300 ms");
        EXPECT_GE(clock.elapsed(), 250); // coarse timers may fire 5% early
        EXPECT_LT(clock.elapsed(), 5000);
    }
    const FetchedResponse response =
        QCoro::waitFor(fetchResponse(clientWithFloor(server.url("/slow-body")), 1 << 20));
    EXPECT_EQ(response.outcome, FetchedResponse::Outcome::NoResponse);

    QElapsedTimer clock;
    clock.start();
    const FetchedBody steady =
        QCoro::waitFor(fetchBodyOrFailure(clientWithFloor(server.url("/steady")), 1 << 20));
    ASSERT_TRUE(steady.body) << steady.failure.message.toStdString();
    EXPECT_TRUE(*steady.body == body);
    EXPECT_GE(clock.elapsed(), 600);
}

// A window holds the network back until its first page is drawn: a request made meanwhile
// reaches no server, and goes out once released.
TEST(NetworkHold, RequestsGoOutOnlyOnceReleased) {
    HttpTestServer server;
    server.setResponse("/document", ScriptedResponse::ok("content"));
    holdNetworkUntilReleased();
    QCoro::Task<FetchedBody> fetch =
        fetchBodyOrFailure(makeHttpClient(server.urlString("/document")), 1024);
    QEventLoop loop;
    QTimer::singleShot(300ms, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(server.acceptedConnections(), 0);

    releaseNetwork();
    const FetchedBody fetched = QCoro::waitFor(std::move(fetch));
    ASSERT_TRUE(fetched.body);
    EXPECT_EQ(*fetched.body, "content");
    // Released for good: the next request goes out at once.
    const FetchedBody again =
        QCoro::waitFor(fetchBodyOrFailure(makeHttpClient(server.urlString("/document")), 1024));
    EXPECT_TRUE(again.body);
}

} // namespace
} // namespace lumo
