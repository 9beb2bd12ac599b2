// The loopback servers the network tests rely on, checked against Qt's own HTTP client.
#include "tests/support/http_test_server.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wait_until.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using lumo::test::HttpTestServer;
using lumo::test::ScriptedResponse;
using lumo::test::waitUntil;

namespace {

// Everything one fetch leaves behind, copied out of the reply once it has finished or been
// aborted, so a test can check it after the nested loop has returned.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray body;
    QNetworkReply* reply = nullptr; // for headers; lives as long as the Fetched
    // Shared rather than unique so that every copy of a result, including the one returned by
    // value, keeps the reply alive. The deleter hands the reply to deleteLater instead of deleting
    // it in place.
    std::shared_ptr<QNetworkReply> owner;
    qint64 elapsedMs = 0;
    int loopTicks = 0; // 5 ms timer ticks seen while waiting
};

// Wraps the wait in a coroutine so QCoro::waitFor can drive it. The result is true if the reply
// finished within the limit and false once the limit ran out.
QCoro::Task<bool> finishWithin(QNetworkReply* reply, std::chrono::milliseconds limit) {
    co_return co_await qCoro(reply).waitForFinished(limit);
}

// GETs with Qt's client in a nested event loop; a watchdog fails the test instead of hanging.
Fetched fetch(QNetworkAccessManager& manager, QNetworkRequest request,
              std::chrono::milliseconds watchdog = 20s) {
    // AlwaysNetwork keeps the manager's cache out of the way, so every fetch reaches the test
    // server and shows up among its recorded requests.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    Fetched result;
    result.owner.reset(manager.get(request), [](QNetworkReply* reply) { reply->deleteLater(); });
    result.reply = result.owner.get();
    // Read as it arrives: an aborted reply drops what it buffered.
    QObject::connect(result.reply, &QIODevice::readyRead,
                     [&] { result.body += result.reply->readAll(); });
    // The 5 ms ticker counts how often the event loop got to run timers during the wait. Tests use
    // the count to show that the server never blocked the loop.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++result.loopTicks; });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    // QCoro::waitFor spins a nested event loop until the task completes, and that loop is what
    // lets the in-process server answer on this same thread.
    const bool finished = QCoro::waitFor(finishWithin(result.reply, watchdog));
    result.elapsedMs = clock.elapsed();
    // On a timeout the reply is aborted, so the error, status and body read below describe a
    // finished reply, and the test carries on to report the failure.
    if (!finished) {
        ADD_FAILURE() << "no answer within " << watchdog.count() << " ms";
        result.reply->abort();
    }
    result.error = result.reply->error();
    result.errorString = result.reply->errorString();
    // The status attribute is empty when no HTTP answer came, and toInt turns that into 0.
    result.status = result.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Collects bytes that arrived after the last readyRead. A reply that is no longer open, such
    // as an aborted one, is skipped.
    if (result.reply->isOpen())
        result.body += result.reply->readAll();
    return result;
}

// Plain GET of a URL with default request settings and the standard watchdog.
Fetched fetch(QNetworkAccessManager& manager, const QUrl& url) {
    return fetch(manager, QNetworkRequest(url));
}

// Builds a body whose bytes follow a fixed formula, so any lost, duplicated or shifted range shows
// up as a mismatch against the original.
QByteArray patternBody(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return body;
}

// Responses can be registered under a whole target or under a bare path. Content-Length equals the
// body size, which is 5 for hello.
TEST(HttpTestServerTest, AnswersScriptedPathsAndRecordsRequests) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    server.setResponse("/file.txt", ScriptedResponse::ok("hello"));
    ScriptedResponse gone = ScriptedResponse::withStatus(410, "gone\n");
    gone.headers.emplaceBack("X-Reason", "retired");
    server.setResponse("/old?v=1", gone);

    QNetworkAccessManager manager;
    // The query is not part of the /file.txt registration, so this request is served through the
    // path fallback, yet the recorded target keeps the query.
    const Fetched file = fetch(manager, server.url(QStringLiteral("/file.txt?x=1&y=2")));
    EXPECT_EQ(file.error, QNetworkReply::NoError) << file.errorString.toStdString();
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "hello");
    EXPECT_EQ(file.reply->rawHeader("Content-Length"), "5");

    // An exact target wins over the path; another query falls back to the path, then 404.
    const Fetched old = fetch(manager, server.url(QStringLiteral("/old?v=1")));
    EXPECT_EQ(old.status, 410);
    EXPECT_EQ(old.reply->rawHeader("X-Reason"), "retired");
    EXPECT_EQ(fetch(manager, server.url(QStringLiteral("/old?v=2"))).status, 404);
    EXPECT_EQ(fetch(manager, server.url(QStringLiteral("/nothing"))).status, 404);

    // Four fetches went out, so exactly four requests were recorded. requestsFor matches by path
    // and counts both /old queries.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/file.txt?x=1&y=2");
    EXPECT_EQ(requests[0].path(), "/file.txt");
    // Host carries the loopback address and the server's port, and the lowercase name finds the
    // header as the client sent it.
    EXPECT_EQ(requests[0].header("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(server.requestsFor("/old").size(), 2);
}

// The same TLS exchange runs over IPv4 and then IPv6. trustTestCertificateAuthority runs first so
// that Qt's client accepts the server certificate, whose common name must be localhost.
TEST(HttpTestServerTest, ServesTlsOnBothLoopbackAddressesOnceTheAuthorityIsTrusted) {
    ASSERT_TRUE(lumo::test::trustTestCertificateAuthority());
    for (const auto address : {HttpTestServer::Address::IPv4, HttpTestServer::Address::IPv6}) {
        HttpTestServer server(HttpTestServer::Security::Tls, address);
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        server.setResponse("/secure", ScriptedResponse::ok("over tls"));
        QNetworkAccessManager manager;
        const Fetched secure = fetch(manager, server.url(QStringLiteral("/secure")));
        SCOPED_TRACE(server.urlString().toStdString());
        EXPECT_TRUE(server.urlString().startsWith(QStringLiteral("https://")));
        EXPECT_EQ(secure.error, QNetworkReply::NoError) << secure.errorString.toStdString();
        EXPECT_EQ(secure.body, "over tls");
        EXPECT_EQ(secure.reply->sslConfiguration().peerCertificate().subjectInfo(
                      QSslCertificate::CommonName),
                  QStringList{QStringLiteral("localhost")});
    }
}

// A child curl process, which shares none of this process's Qt settings, must accept the same
// certificate using only the environment it inherits.
TEST(HttpTestServerTest, ChildProcessesTrustTheAuthorityThroughSslCertFile) {
    ASSERT_TRUE(lumo::test::trustTestCertificateAuthority());
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    ASSERT_FALSE(curl.isEmpty()) << "curl is not installed; scripts/deps installs it";
    HttpTestServer server(HttpTestServer::Security::Tls);
    server.setResponse("/hello", ScriptedResponse::ok("child"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // curl prefers these over SSL_CERT_FILE; a developer's shell may set them.
    environment.remove(QStringLiteral("CURL_CA_BUNDLE"));
    environment.remove(QStringLiteral("SSL_CERT_DIR"));
    child.setProcessEnvironment(environment);
    // --max-time caps curl at 20 s, below the 25 s loop limit, so a hung transfer normally ends
    // with curl reporting an error rather than being left running.
    child.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                       QStringLiteral("--max-time"), QStringLiteral("20"),
                       server.urlString(QStringLiteral("/hello"))});
    ASSERT_TRUE(child.waitForStarted());
    // The server answers from this thread's event loop while curl runs.
    QElapsedTimer clock;
    clock.start();
    // waitForFinished alone would block this thread and the server along with it. Alternating 50
    // ms of event processing with 10 ms waits keeps both moving.
    while (child.state() != QProcess::NotRunning && clock.elapsed() < 25000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        child.waitForFinished(10);
    }
    ASSERT_EQ(child.state(), QProcess::NotRunning) << "curl did not finish";
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.readAllStandardOutput(), "child");
}

// With ManualRedirectPolicy the 302 and its Location come back to the caller. The absence of any
// /new request proves that the client did not follow it.
TEST(HttpTestServerTest, RedirectIsAnsweredNotFollowedWithManualPolicy) {
    HttpTestServer server;
    server.setResponse("/old", ScriptedResponse::redirect("/new"));
    server.setResponse("/new", ScriptedResponse::ok("new"));
    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/old")));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const Fetched answer = fetch(manager, request);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.reply->rawHeader("Location"), "/new");
    EXPECT_TRUE(server.requestsFor("/new").isEmpty());
}

TEST(HttpTestServerTest, BasicCredentialsAreAskedForWithA401) {
    HttpTestServer server;
    ScriptedResponse secret = ScriptedResponse::ok("secret");
    secret.basicUser = "ann";
    // The colon and space check that the server compares the whole password and does not cut it at
    // its own colon.
    secret.basicPassword = "p:ss word";
    server.setResponse("/private", secret);

    struct Case {
        QString password;
        int status;
        QNetworkReply::NetworkError error;
    };
    const Case cases[] = {
        {QStringLiteral("p:ss word"), 200, QNetworkReply::NoError},
        {QStringLiteral("wrong"), 401, QNetworkReply::AuthenticationRequiredError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // Each case uses a fresh manager so no credentials carry over from the previous case.
        // clearRequests makes the count of two below belong to this case only.
        server.clearRequests();
        QNetworkAccessManager manager;
        QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                         [&](QNetworkReply* reply, QAuthenticator* authenticator) {
                             // Offered once: a refused password is not sent again.
                             if (reply->property("offered").toBool())
                                 return;
                             reply->setProperty("offered", true);
                             authenticator->setUser(QStringLiteral("ann"));
                             authenticator->setPassword(c.password);
                         });
        const Fetched answer = fetch(manager, server.url(QStringLiteral("/private")));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.error, c.error);
        if (c.status == 200) {
            EXPECT_EQ(answer.body, "secret");
        }

        const auto requests = server.requests();
        // The first request goes out bare and draws the 401. The second carries the offered
        // credentials, whether or not they are right.
        ASSERT_EQ(requests.size(), 2);
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
        // The expected header is built the way Basic authentication sends it: base64 of the user,
        // a colon and the UTF-8 password, for example ann:wrong.
        EXPECT_EQ(requests[1].header("Authorization"),
                  "Basic " + ("ann:" + c.password.toUtf8()).toBase64());
        EXPECT_EQ(requests[1].target, "/private");
    }
}

// Two kinds of broken body are tested. In one the connection closes after 1000 body bytes. The
// other goes silent after 10 bytes, and only the request's transfer timeout ends it.
TEST(HttpTestServerTest, BrokenBodiesArriveCutShort) {
    HttpTestServer server;
    const QByteArray body = patternBody(200000);
    ScriptedResponse dropped = ScriptedResponse::ok(body);
    dropped.dropAfterBytes = 1000;
    server.setResponse("/dropped", dropped);
    ScriptedResponse stalled = ScriptedResponse::ok(body);
    stalled.stallAfterBytes = 10;
    server.setResponse("/stalled", stalled);

    QNetworkAccessManager manager;
    const Fetched drop = fetch(manager, server.url(QStringLiteral("/dropped")));
    EXPECT_EQ(drop.status, 200);
    // The body must be exactly the first 1000 bytes, whether or not the client resent the GET.
    EXPECT_EQ(drop.body, body.left(1000));
    // Qt 6.4 reports RemoteHostClosedError only at times: it may also resend the GET once or
    // finish with NoError on a short body. Only the announced length tells the cut reliably.
    EXPECT_EQ(drop.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
    const auto dropRequests = server.requestsFor("/dropped").size();
    EXPECT_TRUE(dropRequests == 1 || dropRequests == 2) << dropRequests;

    QNetworkRequest request(server.url(QStringLiteral("/stalled")));
    // The reply ends after 300 ms without new data. Elapsed time is measured from before the GET,
    // so it covers the whole silence.
    request.setTransferTimeout(300);
    const Fetched stall = fetch(manager, request);
    EXPECT_NE(stall.error, QNetworkReply::NoError);
    EXPECT_GE(stall.elapsedMs, 250); // coarse timers may fire 5% early
    EXPECT_EQ(stall.body, body.left(10));
}

// A stalled answer stays half sent with its socket open until closeAllConnections drops it at
// once. The client then finishes with an error.
TEST(HttpTestServerTest, StalledAnswerKeepsItsConnectionOpenUntilClosed) {
    HttpTestServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(patternBody(5000));
    stalled.stallAfterBytes = 10;
    server.setResponse("/stalled", stalled);
    QNetworkAccessManager manager;
    // Driven by hand instead of through fetch, whose watchdog would fail the test while the reply
    // stays open on purpose.
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(server.url(QStringLiteral("/stalled")))));
    QByteArray received;
    QObject::connect(reply.get(), &QIODevice::readyRead, [&] { received += reply->readAll(); });
    ASSERT_TRUE(waitUntil([&] { return received.size() == 10; }));
    // This wait is expected to time out: 300 ms without the reply finishing shows that the server
    // holds the connection rather than closing it.
    EXPECT_FALSE(waitUntil([&] { return reply->isFinished(); }, 300ms));
    EXPECT_EQ(server.openConnections(), 1);

    server.closeAllConnections();
    EXPECT_EQ(server.openConnections(), 0);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    // A single accepted connection shows that the client did not reconnect after the close.
    EXPECT_EQ(server.acceptedConnections(), 1);
}

// An endless answer writes its ten-byte body again and again. The second variant also announces a
// huge Content-Length, which must reach the client unchanged.
TEST(HttpTestServerTest, EndlessAnswerRepeatsItsBodyUntilTheClientLeaves) {
    HttpTestServer server;
    ScriptedResponse endless = ScriptedResponse::ok("0123456789");
    endless.endless = true;
    ScriptedResponse announced = endless;
    announced.headers.emplaceBack("Content-Length", "1000000000000");
    server.setResponse("/endless", endless);
    server.setResponse("/announced", announced);

    for (const char* path : {"/endless", "/announced"}) {
        SCOPED_TRACE(path);
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(server.url(QString::fromLatin1(path)))));
        QByteArray received;
        QObject::connect(reply.get(), &QIODevice::readyRead, [&] { received += reply->readAll(); });
        // Far more than the server ever holds queued.
        ASSERT_TRUE(waitUntil([&] { return received.size() > 3 * 1024 * 1024; }));
        // The stream must be the body repeated without gaps. received.size() / 10 + 1 copies cover
        // any length; for example, 3145739 bytes need 314574 copies, which are then cut back to
        // the received size.
        EXPECT_TRUE(
            received ==
            QByteArray("0123456789").repeated(received.size() / 10 + 1).left(received.size()));
        // Without an announced length the server sends no Content-Length at all.
        EXPECT_EQ(reply->rawHeader("Content-Length"),
                  path == std::string_view("/endless") ? QByteArray() : "1000000000000");
        // Aborting closes the client side, and the server must notice and drop its connection.
        reply->abort();
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    }
}

TEST(HttpTestServerTest, TrickledAnswerComesAFewBytesPerInterval) {
    HttpTestServer server;
    const QByteArray body = patternBody(100);
    ScriptedResponse trickled = ScriptedResponse::ok(body);
    trickled.trickleBytes = 20;
    trickled.trickleInterval = 50ms;
    server.setResponse("/trickled", trickled);
    QNetworkAccessManager manager;
    // 40 bytes of head and 100 of body: 7 pieces, the first at once, the last after 300 ms.
    const Fetched answer = fetch(manager, server.url(QStringLiteral("/trickled")));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == body);
    EXPECT_GE(answer.elapsedMs, 280); // coarse timers may fire 5% early
    // With a tick every 5 ms, a loop left free for 280 ms would tick about 56 times. More than 20
    // leaves room for slow timers while still showing that the server did not block between
    // pieces.
    EXPECT_GT(answer.loopTicks, 20);
}

// The delay must run on a timer and not block the thread. At least 300 ms pass, and the ticker
// still fires 20 times or more, a third of the 60 a free loop would give.
TEST(HttpTestServerTest, DelaysItsAnswerWhileTheLoopKeepsTurning) {
    HttpTestServer server;
    ScriptedResponse slow = ScriptedResponse::ok("late");
    slow.delay = 300ms;
    server.setResponse("/slow", slow);
    QNetworkAccessManager manager;
    const Fetched answer = fetch(manager, server.url(QStringLiteral("/slow")));
    EXPECT_EQ(answer.body, "late");
    EXPECT_GE(answer.elapsedMs, 300);
    EXPECT_GE(answer.loopTicks, 20);
}

// 24 MiB is fetched over plain and TLS connections. Sizes are compared first and contents with
// EXPECT_TRUE, so a mismatch never prints the arrays.
TEST(HttpTestServerTest, StreamsLargeBodiesInChunks) {
    ASSERT_TRUE(lumo::test::trustTestCertificateAuthority());
    const QByteArray body = patternBody(24 * 1024 * 1024);
    for (const auto security : {HttpTestServer::Security::Plain, HttpTestServer::Security::Tls}) {
        HttpTestServer server(security);
        server.setResponse("/big.bin", ScriptedResponse::ok(body));
        QNetworkAccessManager manager;
        const Fetched big = fetch(manager, server.url(QStringLiteral("/big.bin")));
        SCOPED_TRACE(server.urlString().toStdString());
        EXPECT_EQ(big.error, QNetworkReply::NoError) << big.errorString.toStdString();
        ASSERT_EQ(big.body.size(), body.size());
        EXPECT_TRUE(big.body == body);
        // Written as the socket drains, so timers still ran during the transfer.
        EXPECT_GT(big.loopTicks, 0);
    }
}

// setResponses queues two answers for one path. The first drops after 1200 bytes, and the requests
// after it, four here, are all answered by the second.
TEST(HttpTestServerTest, ResumesWithARangeAfterADrop) {
    HttpTestServer server;
    const QByteArray body = patternBody(5000);
    ScriptedResponse first = ScriptedResponse::ok(body);
    first.acceptRanges = true;
    first.dropAfterBytes = 1200;
    ScriptedResponse rest = ScriptedResponse::ok(body);
    rest.acceptRanges = true;
    server.setResponses("/package.zip", {first, rest});

    QNetworkAccessManager manager;
    const Fetched broken = fetch(manager, server.url(QStringLiteral("/package.zip")));
    EXPECT_NE(broken.error, QNetworkReply::NoError);
    ASSERT_EQ(broken.body, body.left(1200));

    struct Case {
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    };
    const Case cases[] = {
        {"bytes=1200-", 206, "bytes 1200-4999/5000", body.mid(1200)},
        {"bytes=10-19", 206, "bytes 10-19/5000", body.mid(10, 10)},
        {"bytes=5000-", 416, "bytes */5000", {}},
        {"bytes=oops", 200, {}, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        QNetworkRequest request(server.url(QStringLiteral("/package.zip")));
        request.setRawHeader("Range", c.range);
        const Fetched part = fetch(manager, request);
        EXPECT_EQ(part.status, c.status);
        EXPECT_EQ(part.reply->rawHeader("Content-Range"), c.contentRange);
        // Accept-Ranges: bytes comes on every answer, whether full, partial or refused.
        EXPECT_EQ(part.reply->rawHeader("Accept-Ranges"), "bytes");
        EXPECT_TRUE(part.body == c.body) << part.body.size() << " bytes";
    }
}

// Starts nginx over a temporary folder and fetches one file through both of its ports. A name that
// is not there must give 404, and the access log must show the GET.
TEST(NginxFixtureTest, ServesAFolderOverHttpAndHttps) {
    ASSERT_TRUE(lumo::test::trustTestCertificateAuthority());
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray payload = patternBody(300000);
    QFile file(root.filePath(QStringLiteral("payload.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(payload), payload.size());
    file.close();

    lumo::test::NginxFixture nginx(root.path());
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorString().toStdString();
    EXPECT_NE(nginx.httpPort(), nginx.httpsPort());
    QNetworkAccessManager manager;
    // The file names are appended straight to each base, which therefore ends in a slash.
    for (const QString& base : {nginx.httpUrl(), nginx.httpsUrl()}) {
        SCOPED_TRACE(base.toStdString());
        const Fetched served = fetch(manager, QUrl(base + QStringLiteral("payload.bin")));
        EXPECT_EQ(served.error, QNetworkReply::NoError) << served.errorString.toStdString();
        EXPECT_EQ(served.status, 200);
        EXPECT_TRUE(served.body == payload);
        EXPECT_EQ(fetch(manager, QUrl(base + QStringLiteral("missing.json"))).status, 404);
    }
    EXPECT_TRUE(nginx.accessLog().contains(QStringLiteral("GET /payload.bin")));
}

} // namespace
