/*
 * Exercises retrieveBootstrapPackage from start to finish. TestRepository writes metadata, a
 * bootstrap zip and its checksum file into folders, which are served by an nginx fixture over HTTP
 * or HTTPS, by a scripted HTTP server, or read directly as file URLs. MetaDataProvider turns the
 * repository URLs into MetaData, and retrieveBootstrapPackage tries each entry in order, returning
 * the path of a verified archive in the manager folder or nothing. The captured log shows which
 * repository failed, which one served, and why a transfer broke off.
 */
#include "core/logger.h"
#include "core/repository_url.h"
#include "repository/bootstrap_package.h"
#include "repository/metadata_provider.h"
#include "repository/zip_archive.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_signing.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_repository.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::TestRepository;
using test::ZipEntry;

// Builds a three-entry archive layout in which both the script's output and the data file carry
// the marker, so after unpacking a test can tell which repository's archive it received.
const std::vector<ZipEntry> packageManager(const QByteArray& marker) {
    return {{"lumpkg", 0100000, 0755, "#!/bin/sh\necho " + marker + "\n"},
            {"lib/", 0040000, 0755},
            {"lib/data.txt", 0100000, 0644, marker}};
}

// Blocks until the provider's load coroutine finishes and returns the MetaData it read, one entry
// for each repository that loaded; callers assert the count before indexing.
QList<MetaData> loadMetaData(const QStringList& repositories) {
    MetaDataProvider provider(repositories, test::makeTestTrust(), 1ms);
    QCoro::waitFor(provider.load());
    return provider.metaData();
}

// Two repositories served by nginx over HTTPS: the first's checksum does not match.
TEST(BootstrapPackage, SecondRepositoryServesWhenTheFirstHasAWrongChecksum) {
    // The HTTPS requests to nginx need the test certificate authority trusted before any metadata
    // is loaded.
    ASSERT_TRUE(test::trustTestCertificateAuthority());
    QTemporaryDir served;
    TestRepository first(served.path(), "first");
    first.writeMetaData();
    first.writeBootstrap(packageManager("first"));
    // Sixty-four 'a' characters are a well-formed but wrong SHA-256, so this repository fails on
    // the digest comparison rather than on parsing.
    first.writeChecksumLine(QByteArray(64, 'a') + "  lumpkg.zip\n");
    TestRepository second(served.path(), "second");
    second.writeMetaData();
    // Keeps the digest of the second archive so the saved checksum file can later be traced to
    // this repository.
    const QString digest = second.writeBootstrap(packageManager("second"));
    test::NginxFixture nginx(served.path());
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorString().toStdString();

    const QList<MetaData> metaData =
        loadMetaData({nginx.httpsUrl("/first/"), nginx.httpsUrl("/second/")});
    ASSERT_EQ(metaData.size(), 2);

    QTemporaryDir manager;
    // The callback is expected to run exactly once in a run where one repository fails and the
    // next one serves.
    int resets = 0;
    // Capturing starts before retrieval so the failure and success lines both land in it.
    const LogCapture log;
    const std::optional<QString> archive =
        QCoro::waitFor(retrieveBootstrapPackage(metaData, manager.path(), [&resets] { ++resets; }));
    ASSERT_TRUE(archive);
    EXPECT_EQ(resets, 1);
    // The archive is stored under the fixed name lumpkg.zip in the manager folder.
    EXPECT_EQ(*archive, manager.filePath("lumpkg.zip"));
    EXPECT_TRUE(test::containsInOrder(
        log.lines(), {"Cannot get bootstrap from repo: " +
                          maskedUrl(nginx.httpsUrl("/first/bootstrap/lumpkg.zip")),
                      "Using bootstrap package from repo: " +
                          maskedUrl(nginx.httpsUrl("/second/bootstrap/lumpkg.zip"))}))
        << log.text().toStdString();
    // The kept checksum must begin with the second repository's digest, so the first repository's
    // wrong checksum file did not survive.
    EXPECT_TRUE(test::contentOf(manager.filePath("lumpkg.zip.sha2")).startsWith(digest.toUtf8()));

    // The unpacked data file reads "second", which proves the served archive came from the second
    // repository.
    ASSERT_TRUE(QCoro::waitFor(unpackArchive(*archive, manager.path())));
    const QFileInfo program(manager.filePath("lumpkg"));
    EXPECT_TRUE(program.isExecutable());
    EXPECT_EQ(test::contentOf(manager.filePath("lib/data.txt")), "second");
}

TEST(BootstrapPackage, PlainHttpAndFolderRepositoriesServeToo) {
    QTemporaryDir served;
    TestRepository overHttp(served.path(), "http");
    overHttp.writeMetaData();
    overHttp.writeBootstrap(packageManager("http"));
    TestRepository folder;
    // The folder repository names its archive by a nested path with another file name; the check
    // below shows it is still saved as lumpkg.zip.
    folder.writeMetaData("1.0.0", "nested/lumpkg-1.2.zip");
    folder.writeBootstrap(packageManager("folder"), "nested/lumpkg-1.2.zip");
    test::NginxFixture nginx(served.path());
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorString().toStdString();

    for (const QString& repository : {nginx.httpUrl("/http/"), folder.fileUrl()}) {
        const QList<MetaData> metaData = loadMetaData({repository});
        ASSERT_EQ(metaData.size(), 1) << repository.toStdString();
        QTemporaryDir manager;
        const std::optional<QString> archive =
            QCoro::waitFor(retrieveBootstrapPackage(metaData, manager.path(), {}));
        ASSERT_TRUE(archive) << repository.toStdString();
        EXPECT_EQ(QFileInfo(*archive).fileName(), "lumpkg.zip");
    }
}

TEST(BootstrapPackage, NoRepositoryOrNoGoodArchiveGivesNothing) {
    QTemporaryDir manager;
    // An empty repository list yields no archive.
    EXPECT_FALSE(QCoro::waitFor(retrieveBootstrapPackage({}, manager.path(), {})));

    TestRepository missingChecksum;
    missingChecksum.writeMetaData();
    missingChecksum.writeBootstrap(packageManager("x"));
    // Without its checksum file this repository fails even though its archive is intact.
    QFile::remove(missingChecksum.path("bootstrap/lumpkg.zip.sha2"));
    TestRepository upperCase;
    upperCase.writeMetaData();
    const QString digest = upperCase.writeBootstrap(packageManager("y"));
    // The correct digest in upper case is rejected, because verification accepts only lower-case
    // hex, so this repository fails too.
    upperCase.writeChecksumLine(digest.toUpper().toUtf8() + "  lumpkg.zip\n");

    const QList<MetaData> metaData = loadMetaData({missingChecksum.fileUrl(), upperCase.fileUrl()});
    ASSERT_EQ(metaData.size(), 2);
    const LogCapture log;
    EXPECT_FALSE(QCoro::waitFor(retrieveBootstrapPackage(metaData, manager.path(), {})));
    // Each of the two repositories logs its own failure line once.
    EXPECT_EQ(log.lines().filter("Cannot get bootstrap from repo: ").size(), 2);
}

// A failed transfer of the archive or of its checksum says why: the HTTP status, the network
// error's number and text, or the bound its body went past.
TEST(BootstrapPackage, FailedTransfersLogTheirCause) {
    test::HttpTestServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    test::ScriptedResponse dropped = test::ScriptedResponse::ok(QByteArray(4096, 'z'));
    // Only 100 of the 4096 bytes are sent before the connection closes, so the body is cut off
    // partway.
    dropped.dropAfterBytes = 100;
    server.setResponse("/dropped/lumpkg.zip", dropped);
    server.setResponse("/dropped/lumpkg.zip.sha2", test::ScriptedResponse::ok("x"));
    server.setResponse("/unsummed/lumpkg.zip", test::ScriptedResponse::ok("zip"));
    // The archive itself arrives, but its checksum gets status 503, and that failure alone fails
    // the repository.
    server.setResponse("/unsummed/lumpkg.zip.sha2", test::ScriptedResponse::withStatus(503));
    test::ScriptedResponse endless = test::ScriptedResponse::ok("0123456789abcdef");
    endless.endless = true;
    server.setResponse("/endless-sum/lumpkg.zip", test::ScriptedResponse::ok("zip"));
    // An endless checksum body runs past the 4096-byte bound that the expected message names.
    server.setResponse("/endless-sum/lumpkg.zip.sha2", endless);
    test::ScriptedResponse huge = test::ScriptedResponse::ok("zip");
    // Announces one byte more than bootstrapArchiveSizeLimit and then sends nothing, so only the
    // announced length can end the transfer; the expected message shows that limit as 536870912
    // bytes.
    huge.headers.emplaceBack("Content-Length", QByteArray::number(bootstrapArchiveSizeLimit + 1));
    huge.stallAfterBytes = 0;
    server.setResponse("/huge/lumpkg.zip", huge);
    server.setResponse("/huge/lumpkg.zip.sha2", test::ScriptedResponse::ok("x"));

    struct Case {
        QString repository;
        QString cause;
    };
    // For HTTP failures the code is the status in hex: 404 is 0x194 and 503 is 0x1f7.
    const Case cases[] = {
        {server.urlString("/missing/"), "message=HTTP status 404, code=0x194"},
        {"http://127.0.0.1:" + QString::number(test::closedLoopbackPort()) + "/r/",
         "message=Connection refused, code=0x01"},
        {server.urlString("/dropped/"), "message=Connection closed, code=0x02"},
        {server.urlString("/unsummed/"), "message=HTTP status 503, code=0x1f7"},
        {server.urlString("/endless-sum/"), "message=larger than 4096 bytes, code=0x5a"},
        {server.urlString("/huge/"), "message=larger than 536870912 bytes, code=0x5a"},
    };
    for (const Case& test : cases) {
        // The MetaData is built by hand with only the two URIs set, which skips the provider so
        // unreachable repositories can still be tried.
        MetaData repository;
        repository.bootstrapUri = QUrl(test.repository + "lumpkg.zip");
        repository.bootstrapSha2Uri = QUrl(test.repository + "lumpkg.zip.sha2");
        QTemporaryDir manager;
        const LogCapture log;
        EXPECT_FALSE(QCoro::waitFor(retrieveBootstrapPackage({repository}, manager.path(), {})));
        EXPECT_TRUE(test::containsInOrder(
            log.lines(),
            {"Error while downloading bootstrap: " + test.cause,
             "Cannot get bootstrap from repo: " + maskedUrl(repository.bootstrapUri.toString())}))
            << test.cause.toStdString() << "\n"
            << log.text().toStdString();
        // Addresses reach the log only masked, without their port.
        EXPECT_FALSE(log.text().contains("127.0.0.1:")) << log.text().toStdString();
    }
}

} // namespace
} // namespace lumo
