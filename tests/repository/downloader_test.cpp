#include "core/logger.h"
#include "repository/downloader.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_certificates.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::LogCapture;
using test::ScriptedResponse;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A body large enough to arrive in many pieces.
QByteArray largeBody() {
    QByteArray body;
    for (int index = 0; body.size() < (5 << 20); ++index)
        body += QByteArray::number(index) + ',';
    return body;
}

struct DownloadFolder {
    QTemporaryDir folder;
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // Nothing but the named files: no partial file is ever left behind.
    QStringList entries() const { return QDir(folder.path()).entryList(QDir::Files); }
};

std::optional<QString> download(const DownloadFolder& target, const QUrl& source,
                                std::chrono::milliseconds idleTimeout = defaultIdleTimeout) {
    return QCoro::waitFor(
        downloadFile(QStringLiteral("file.bin"), target.folder.path(), source, {}, idleTimeout));
}

TEST(DownloadFile, HttpAndHttpsBodiesArriveWholeAndReplaceAnEarlierFile) {
    ASSERT_TRUE(test::trustTestCertificateAuthority());
    const QByteArray body = largeBody();
    for (const auto security : {HttpTestServer::Security::Plain, HttpTestServer::Security::Tls}) {
        HttpTestServer server(security);
        server.setResponse("/repo/file.bin", ScriptedResponse::ok(body));
        DownloadFolder target;
        QFile earlier(target.path("file.bin"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("old content that is longer than nothing");
        earlier.close();

        const std::optional<QString> file = download(target, server.url("/repo/file.bin"));
        ASSERT_TRUE(file) << server.urlString().toStdString();
        EXPECT_EQ(*file, target.path("file.bin"));
        EXPECT_TRUE(contentOf(*file) == body);
        EXPECT_EQ(target.entries(), QStringList{"file.bin"});
    }
}

TEST(DownloadFile, FailedTransfersLeaveNoFile) {
    HttpTestServer server;
    const QByteArray body = largeBody();
    ScriptedResponse dropped = ScriptedResponse::ok(body);
    dropped.dropAfterBytes = 1000;
    ScriptedResponse stalled = ScriptedResponse::ok(body);
    stalled.stallAfterBytes = 1000;
    server.setResponse("/dropped", dropped);
    server.setResponse("/stalled", stalled);
    server.setResponse("/error", ScriptedResponse::withStatus(500, "error page body"));
    server.setResponse("/moved", ScriptedResponse::redirect("/error"));

    for (const char* path : {"/missing", "/error", "/dropped", "/stalled", "/moved"}) {
        DownloadFolder target;
        QFile earlier(target.path("file.bin"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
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

    Logger::instance().setLevel(Debug);
    const LogCapture log;
    DownloadFolder target;
    const std::optional<QString> file = download(target, source);
    Logger::instance().setLevel(Info);
    ASSERT_TRUE(file);
    EXPECT_EQ(contentOf(*file), "secret file");
    const QList<test::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_TRUE(requests[1].hasHeader("Authorization"));
    EXPECT_FALSE(log.text().contains("p@ss")) << log.text().toStdString();
    EXPECT_TRUE(log.contains("Requesting: http://127.0.0.1/file.bin"));

    // Credentials the server refuses are not offered again and again.
    protectedFile.basicPassword = "other";
    server.setResponse("/file.bin", protectedFile);
    server.clearRequests();
    EXPECT_FALSE(download(target, source));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(DownloadFile, FolderSourcesAreCopiedAndOtherSchemesRefused) {
    QTemporaryDir repository;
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

} // namespace
} // namespace lumo
