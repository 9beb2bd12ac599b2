/*
 * Tests downloadFile, which fetches an HTTP, HTTPS or file URL into a named file in a target
 * folder and returns that file's path, or nothing on failure. HttpTestServer scripts each path to
 * drop, stall, trickle, redirect, demand Basic credentials or send an endless body. Two download
 * helpers wrap the call: one takes default options and an idle timeout, and the other takes
 * DownloadOptions and adds a progress hook and a clock. With these, tests check the byte bound,
 * the rate floor, resuming from a .partial file, cancellation, and that no partial file is left
 * behind.
 */
#include "core/logger.h"
#include "repository/downloader.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::LogCapture;
using test::ScriptedResponse;
using test::waitUntil;

// An unopenable file reads as an empty array, so a missing file never equals a non-empty body.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A body large enough to arrive in many pieces.
QByteArray largeBody() {
    // Appends comma-separated counters until the body reaches 5 << 20 = 5,242,880 bytes; because
    // the counters are distinct, a piece that is repeated or misplaced shows up as a content
    // mismatch.
    QByteArray body;
    for (int index = 0; body.size() < (5 << 20); ++index)
        body += QByteArray::number(index) + ',';
    return body;
}

struct DownloadFolder {
    QTemporaryDir folder;
    // Resolves a Latin-1 name inside the folder.
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // Nothing but the named files: no partial file is ever left behind.
    QStringList entries() const { return QDir(folder.path()).entryList(QDir::Files); }
};

// Downloads into file.bin with empty options, blocking until done; failure tests pass a short idle
// timeout so stalls end quickly.
std::optional<QString> download(const DownloadFolder& target, const QUrl& source,
                                std::chrono::milliseconds idleTimeout = defaultIdleTimeout) {
    return QCoro::waitFor(
        downloadFile(QStringLiteral("file.bin"), target.folder.path(), source, {}, idleTimeout));
}

// A download with options that also notes the most bytes it ever reported on disk and how
// long it took.
struct Bounded {
    std::optional<QString> file;
    // -1 means no progress was ever reported.
    qint64 mostReported = -1;
    qint64 elapsedMs = 0;
};

Bounded download(const DownloadFolder& target, const QUrl& source, DownloadOptions options) {
    Bounded result;
    // Replaces any progress hook the caller set, keeping only the largest received count and
    // ignoring the total.
    options.progress = [&result](qint64 received, qint64) {
        result.mostReported = std::max(result.mostReported, received);
    };
    QElapsedTimer clock;
    clock.start();
    result.file = QCoro::waitFor(
        downloadFile(QStringLiteral("file.bin"), target.folder.path(), source, std::move(options)));
    result.elapsedMs = clock.elapsed();
    return result;
}

// Sets only maxBytes; every other option keeps its default.
DownloadOptions boundedTo(qint64 maxBytes) {
    DownloadOptions options;
    options.maxBytes = maxBytes;
    return options;
}

TEST(DownloadFile, HttpAndHttpsBodiesArriveWholeAndReplaceAnEarlierFile) {
    ASSERT_TRUE(test::trustTestCertificateAuthority());
    const QByteArray body = largeBody();
    for (const auto security : {HttpTestServer::Security::Plain, HttpTestServer::Security::Tls}) {
        HttpTestServer server(security);
        server.setResponse("/repo/file.bin", ScriptedResponse::ok(body));
        DownloadFolder target;
        // An earlier, longer file.bin means a download written in place without truncation would
        // keep trailing bytes and fail the comparison.
        QFile earlier(target.path("file.bin"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("old content that is longer than nothing");
        earlier.close();

        const std::optional<QString> file = download(target, server.url("/repo/file.bin"));
        ASSERT_TRUE(file) << server.urlString().toStdString();
        EXPECT_EQ(*file, target.path("file.bin"));
        EXPECT_TRUE(contentOf(*file) == body);
        // After a success only file.bin remains, with no temporary file beside it.
        EXPECT_EQ(target.entries(), QStringList{"file.bin"});
    }
}

TEST(DownloadFile, FailedTransfersLeaveNoFile) {
    HttpTestServer server;
    const QByteArray body = largeBody();
    ScriptedResponse dropped = ScriptedResponse::ok(body);
    // One body breaks off after 1000 bytes and another stops sending after 1000 bytes, which the
    // 300 ms idle timeout below ends.
    dropped.dropAfterBytes = 1000;
    ScriptedResponse stalled = ScriptedResponse::ok(body);
    stalled.stallAfterBytes = 1000;
    server.setResponse("/dropped", dropped);
    server.setResponse("/stalled", stalled);
    server.setResponse("/error", ScriptedResponse::withStatus(500, "error page body"));
    // The redirect points at the 500 response, so following it would add a request for /error.
    server.setResponse("/moved", ScriptedResponse::redirect("/error"));

    for (const char* path : {"/missing", "/error", "/dropped", "/stalled", "/moved"}) {
        DownloadFolder target;
        QFile earlier(target.path("file.bin"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Even an empty earlier file.bin must be gone after a failure, since the folder is
        // expected to end up empty.
        earlier.close();
        EXPECT_FALSE(download(target, server.url(QString::fromLatin1(path)), 300ms)) << path;
        EXPECT_TRUE(target.entries().isEmpty()) << path;
    }
    // The redirection was answered, not followed.
    EXPECT_EQ(server.requestsFor("/error").size(), 1);
}

TEST(DownloadFile, CredentialsAreStrippedAndOfferedOnlyWhenAsked) {
    HttpTestServer server;
    ScriptedResponse protectedFile = ScriptedResponse::ok("secret file");
    protectedFile.basicUser = "user";
    protectedFile.basicPassword = "p@ss word";
    server.setResponse("/file.bin", protectedFile);
    QUrl source = server.url("/file.bin");
    source.setUserName("user");
    source.setPassword("p@ss word");

    // Debug level logs each request so the lines can be searched for the password; Info is
    // restored before any assertion can return early.
    Logger::instance().setLevel(Debug);
    const LogCapture log;
    DownloadFolder target;
    const std::optional<QString> file = download(target, source);
    Logger::instance().setLevel(Info);
    ASSERT_TRUE(file);
    EXPECT_EQ(contentOf(*file), "secret file");
    const QList<test::RecordedRequest> requests = server.requests();
    // The first request goes without credentials, and only after the server asks is the second
    // sent with an Authorization header.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_TRUE(requests[1].hasHeader("Authorization"));
    EXPECT_FALSE(log.text().contains("p@ss")) << log.text().toStdString();
    // The logged URL has neither the credentials nor the port.
    EXPECT_TRUE(log.contains("Requesting: http://127.0.0.1/file.bin"));

    // Credentials the server refuses are not offered again and again.
    protectedFile.basicPassword = "other";
    server.setResponse("/file.bin", protectedFile);
    server.clearRequests();
    EXPECT_FALSE(download(target, source));
    // Still two requests: refused credentials are offered once, not retried.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(DownloadFile, FolderSourcesAreCopiedAndOtherSchemesRefused) {
    QTemporaryDir repository;
    // The space in the file name checks that the file URL's encoding is undone when copying.
    QFile source(repository.filePath("a b.zip"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("zip bytes");
    source.close();

    DownloadFolder target;
    const std::optional<QString> copied =
        download(target, QUrl::fromLocalFile(repository.filePath("a b.zip")));
    ASSERT_TRUE(copied);
    EXPECT_EQ(contentOf(*copied), "zip bytes");

    const LogCapture log;
    EXPECT_FALSE(download(target, QUrl::fromLocalFile(repository.filePath("missing.zip"))));
    EXPECT_FALSE(download(target, QUrl("ftp://127.0.0.1/file.bin")));
    EXPECT_TRUE(target.entries().isEmpty());
    EXPECT_TRUE(log.contains("Invalid repo path provided: ftp://127.0.0.1/file.bin"));
    EXPECT_EQ(log.lines().filter("Failed to download: file://").size(), 1);
}

TEST(DownloadFile, UnwritableFolderIsAFailedDownload) {
    QTemporaryDir folder;
    // A plain file stands where the target folder should be, so the downloaded file cannot be
    // created there.
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HttpTestServer server;
    server.setResponse("/file.bin", ScriptedResponse::ok("body"));
    const LogCapture log;
    EXPECT_FALSE(
        QCoro::waitFor(downloadFile("file.bin", blocker.fileName(), server.url("/file.bin"))));
    EXPECT_EQ(log.lines().filter("Failed to download: http://127.0.0.1/file.bin, msg=").size(), 1);
}

TEST(DownloadFile, CancellationEndsAStalledTransferAtOnce) {
    HttpTestServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(largeBody());
    // The transfer stalls after 100 bytes, so only the cancellation 200 ms later can end it before
    // the default idle timeout.
    stalled.stallAfterBytes = 100;
    server.setResponse("/stalled", stalled);
    DownloadFolder target;
    CancellationToken token;
    QTimer::singleShot(200ms, [token]() mutable { token.cancel(); });
    const std::optional<QString> file = QCoro::waitFor(
        downloadFile("file.bin", target.folder.path(), server.url("/stalled"), token));
    EXPECT_FALSE(file);
    EXPECT_TRUE(target.entries().isEmpty());
}

// Each body goes past the bound in another way; none may hold the run until the 60-second idle
// timeout, nor leave anything on disk, nor keep the server's connection.
TEST(DownloadFile, BodiesBeyondTheBoundFailAndLeaveNothing) {
    // 100 * 1024 = 102400 bytes, the number the expected messages name.
    constexpr qint64 bound = 100 * 1024;
    HttpTestServer server;
    ScriptedResponse endless = ScriptedResponse::ok("endless pattern ");
    endless.endless = true;
    ScriptedResponse announcedEndless = endless;
    // Announces a length far past the bound, so the response head alone suffices to reject it.
    announcedEndless.headers.emplaceBack("Content-Length", "1000000000000");
    // Announces one byte too many and then sends nothing: only failing on the head ends it.
    ScriptedResponse announcedStalled = ScriptedResponse::ok(QByteArray(bound + 1, 'a'));
    announcedStalled.stallAfterBytes = 0;
    // No Content-Length; one byte more than the bound, then the connection closes.
    ScriptedResponse oneTooMany = endless;
    // Sends bound + 1 = 102401 bytes, one byte past the bound.
    oneTooMany.dropAfterBytes = bound + 1;
    // Not the file at all: reported by its status, its endless body never read.
    ScriptedResponse endlessError = endless;
    endlessError.status = 404;
    server.setResponse("/endless", endless);
    server.setResponse("/announced-endless", announcedEndless);
    server.setResponse("/announced-stalled", announcedStalled);
    server.setResponse("/one-too-many", oneTooMany);
    server.setResponse("/endless-error", endlessError);

    const QString tooLarge = ", msg=larger than 102400 bytes, code=0x5a";
    const struct {
        const char* path;
        QString logged;
    } cases[] = {
        {"/endless", "Failed to download: http://127.0.0.1/endless" + tooLarge},
        {"/announced-endless", "Failed to download: http://127.0.0.1/announced-endless" + tooLarge},
        {"/announced-stalled", "Failed to download: http://127.0.0.1/announced-stalled" + tooLarge},
        {"/one-too-many", "Failed to download: http://127.0.0.1/one-too-many" + tooLarge},
        {"/endless-error",
         "Download failed: http://127.0.0.1/endless-error, status=404, HTTP status 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadFolder target;
        const LogCapture log;
        const Bounded result =
            download(target, server.url(QString::fromLatin1(c.path)), boundedTo(bound));
        EXPECT_FALSE(result.file);
        // Each case must end well under 20 seconds, far below the idle timeout.
        EXPECT_LT(result.elapsedMs, 20000);
        // No progress report goes past the bound, even for the body that ends one byte over it.
        EXPECT_LE(result.mostReported, bound);
        EXPECT_TRUE(log.contains(c.logged)) << log.text().toStdString();
        EXPECT_TRUE(target.entries().isEmpty()) << target.entries().join(u' ').toStdString();
        // waitUntil polls until the server sees no open connection, showing that the client closed
        // its own.
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    }
}

TEST(DownloadFile, BodyOfExactlyTheBoundIsKept) {
    constexpr qint64 bound = 100 * 1024;
    HttpTestServer server;
    // A body of exactly 102400 bytes, equal to the bound.
    const QByteArray body = largeBody().left(bound);
    server.setResponse("/announced", ScriptedResponse::ok(body));
    // No Content-Length: the body ends when the server closes the connection.
    ScriptedResponse unannounced = ScriptedResponse::ok(body);
    unannounced.endless = true;
    // An endless response dropped at the bound delivers exactly bound bytes and then closes, with
    // no length announced.
    unannounced.dropAfterBytes = bound;
    server.setResponse("/unannounced", unannounced);

    for (const char* path : {"/announced", "/unannounced"}) {
        SCOPED_TRACE(path);
        DownloadFolder target;
        const Bounded result =
            download(target, server.url(QString::fromLatin1(path)), boundedTo(bound));
        ASSERT_TRUE(result.file);
        EXPECT_TRUE(contentOf(*result.file) == body);
        // Progress reaches exactly the bound, so every byte was counted and none was refused.
        EXPECT_EQ(result.mostReported, bound);
    }
}

// What a broken-off transfer left on disk counts toward the bound of its resumption.
TEST(DownloadFile, ResumedDownloadCountsTheBytesOnDisk) {
    HttpTestServer server;
    const QByteArray body = largeBody().left(1000);
    ScriptedResponse ranged = ScriptedResponse::ok(body);
    // The server honours Range requests, so a resumed download can fetch only the missing tail.
    ranged.acceptRanges = true;
    server.setResponse("/file.bin", ranged);

    const struct {
        qint64 onDisk;
        qint64 bound;
        QByteArray rangeAsked; // empty: none
        bool kept;
    } cases[] = {
        {600, 1000, "bytes=600-", true},
        // The 400 bytes still to come fit the bound; with the 600 on disk they do not.
        {600, 999, "bytes=600-", false},
        // More on disk than the bound: no beginning of this file, so it starts over.
        {1200, 1000, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onDisk << " bytes on disk, bound " << c.bound);
        server.clearRequests();
        DownloadFolder target;
        // Seeds file.bin.partial with the body's first bytes, or with 1200 unrelated bytes when
        // more sits on disk than the body holds.
        ASSERT_TRUE(test::writeFile(target.path("file.bin.partial"),
                                    c.onDisk <= body.size() ? body.left(c.onDisk)
                                                            : QByteArray(c.onDisk, 'j')));
        DownloadOptions options = boundedTo(c.bound);
        options.resume = true;
        const Bounded result = download(target, server.url("/file.bin"), options);
        ASSERT_EQ(server.requests().size(), 1);
        // The range starts at the size of the partial file; when the partial file exceeds the
        // bound, no range is asked and the file is fetched whole.
        EXPECT_EQ(server.requests().first().header("Range"), c.rangeAsked);
        EXPECT_EQ(result.file.has_value(), c.kept);
        if (c.kept) {
            EXPECT_TRUE(contentOf(target.path("file.bin")) == body);
        }
        // A resumption that exceeds the bound leaves nothing at all, not even the partial file.
        EXPECT_EQ(target.entries(), c.kept ? QStringList{"file.bin"} : QStringList{});
    }
}

TEST(DownloadFile, FolderSourceLargerThanTheBoundIsRefused) {
    QTemporaryDir repository;
    ASSERT_TRUE(test::writeFile(repository.filePath("file.zip"), QByteArray(1000, 'z')));
    const QUrl source = QUrl::fromLocalFile(repository.filePath("file.zip"));

    DownloadFolder target;
    const LogCapture log;
    // 1000 bytes against a bound of 999 are refused before anything is copied, and a bound of
    // exactly 1000 then succeeds.
    EXPECT_FALSE(download(target, source, boundedTo(999)).file);
    EXPECT_TRUE(target.entries().isEmpty());
    EXPECT_EQ(log.lines().filter("msg=larger than 999 bytes, code=0x5a").size(), 1)
        << log.text().toStdString();

    const Bounded exact = download(target, source, boundedTo(1000));
    ASSERT_TRUE(exact.file);
    EXPECT_EQ(contentOf(*exact.file), QByteArray(1000, 'z'));
}

// Bytes that come just often enough to beat the idle timeout end the transfer all the same.
TEST(DownloadFile, TransferBelowTheRateFloorFailsLikeAStall) {
    HttpTestServer server;
    const QByteArray body = largeBody().left(64 * 1024);
    // The head comes in the first piece; then at most 256 bytes in any 300 ms.
    ScriptedResponse trickle = ScriptedResponse::ok(body);
    // 64 bytes every 100 ms comes to about 192 bytes per 300 ms, under the 512-byte floor set
    // below.
    trickle.trickleBytes = 64;
    trickle.trickleInterval = 100ms;
    server.setResponse("/trickle", trickle);
    // Slower than one window in all, but far above the floor in each.
    ScriptedResponse steady = ScriptedResponse::ok(body);
    // 4096 bytes every 50 ms sends 16 pieces over roughly 750 ms, with about 24 KiB in each 300 ms
    // window.
    steady.trickleBytes = 4096;
    steady.trickleInterval = 50ms;
    server.setResponse("/steady", steady);

    DownloadOptions options;
    // A transfer that delivers fewer than 512 bytes within a 300 ms window fails.
    options.rateFloor = {512, 300ms};
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumable" : "not resumable");
        options.resume = resume;
        DownloadFolder target;
        const LogCapture log;
        const Bounded slow = download(target, server.url("/trickle"), options);
        EXPECT_FALSE(slow.file);
        // The failure cannot come before the first 300 ms window has closed.
        EXPECT_GE(slow.elapsedMs, 250); // coarse timers may fire 5% early
        EXPECT_LT(slow.elapsedMs, 5000);
        EXPECT_TRUE(log.contains("Download failed: http://127.0.0.1/trickle, status=200, fewer "
                                 "than 512 bytes in 300 ms"))
            << log.text().toStdString();
        // Like any broken-off transfer, a resumable one keeps what arrived.
        EXPECT_EQ(target.entries(), resume ? QStringList{"file.bin.partial"} : QStringList{});

        // Removing the trickle's partial file makes the steady download start fresh instead of
        // resuming.
        QFile::remove(target.path("file.bin.partial"));
        const Bounded fine = download(target, server.url("/steady"), options);
        ASSERT_TRUE(fine.file);
        // At least 600 ms shows that a slow transfer overall is accepted as long as each window
        // meets the floor.
        EXPECT_GE(fine.elapsedMs, 600);
        EXPECT_TRUE(contentOf(*fine.file) == body);
    }
}

} // namespace
} // namespace lumo
