/*
 * Tests two things: how metadata documents are parsed, and how repositories are loaded with
 * retries. parseMetaData turns a JSON object and a repository URL into MetaData. The tests check
 * that relative addresses resolve against the repository, that digests are read from format 1.1
 * on, how format versions are compared, and that missing, mistyped or disallowed members raise
 * JsonError. MetaDataProvider is tested on folder and HTTP repositories with a 1 ms wait between
 * attempts. It is checked for its three attempts per repository, the cause logged for each failed
 * attempt, falling back to a later repository, the order of loaded URLs, and ending its loads when
 * destroyed. LogCapture gathers log lines per case for these checks.
 */
#include "core/json.h"
#include "core/logger.h"
#include "core/repository_url.h"
#include "repository/metadata_provider.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_signing.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;

// Text that is not valid JSON gives a null QJsonDocument, whose object() is empty, so parse errors
// reach the code under test as an empty object.
QJsonObject document(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// A repository folder holding one metadata document.
struct FolderRepository {
    // QTemporaryDir deletes the folder when it is destroyed, so the repository lasts only as long
    // as this struct.
    QTemporaryDir folder;
    // Writes the bytes exactly as given, so tests can serve empty, malformed or oversized
    // documents.
    explicit FolderRepository(const QByteArray& metaData) {
        QFile file(folder.filePath(QString::fromUtf16(metaDataDocumentName)));
        file.open(QIODevice::WriteOnly);
        file.write(metaData);
    }
    // The trailing slash makes relative names resolve inside the folder; without it, QUrl
    // resolution would replace the folder's last path segment.
    QString url() const { return QUrl::fromLocalFile(folder.path()).toString() + u'/'; }
};

// A format 1.0.0 document, so it needs no size or digest members; its addresses are relative to
// the repository.
const QByteArray goodDocument =
    R"({"format-version": "1.0.0", "linux": {"bootstrap": "bootstrap/lumpkg.zip",
        "packages": "packages/"}})";

// Switches the logger to Debug for its scope and sets it to Info afterwards, whatever the level
// was before.
struct DebugLevel {
    DebugLevel() { Logger::instance().setLevel(Debug); }
    ~DebugLevel() { Logger::instance().setLevel(Info); }
};

// Relative addresses resolve against the repository, and the .sha2 address is the bootstrap
// address with ".sha2" appended, in both URL and path form.
TEST(ParseMetaData, ResolvesAddressesAgainstTheRepository) {
    const std::optional<MetaData> metaData =
        parseMetaData(document(goodDocument), QUrl("file:///srv/repo/"));
    ASSERT_TRUE(metaData);
    EXPECT_EQ(metaData->bootstrapUri.toString(), "file:///srv/repo/bootstrap/lumpkg.zip");
    EXPECT_EQ(metaData->bootstrapSha2Uri.toString(), "file:///srv/repo/bootstrap/lumpkg.zip.sha2");
    EXPECT_EQ(metaData->packagesUri.toString(), "file:///srv/repo/packages/");
    EXPECT_EQ(metaData->bootstrapPath, "bootstrap/lumpkg.zip");
    EXPECT_EQ(metaData->bootstrapSha2Path, "bootstrap/lumpkg.zip.sha2");

    const std::optional<MetaData> rooted =
        parseMetaData(document(R"({"format-version": "1.0.0", "linux": {"bootstrap": "/b/x.zip",
                     "packages": "https://mirror.example/p/"}})"),
                      QUrl("https://repo.example/a/b/"));
    ASSERT_TRUE(rooted);
    EXPECT_EQ(rooted->bootstrapUri.toString(), "https://repo.example/b/x.zip");
    EXPECT_EQ(rooted->packagesUri.toString(), "https://mirror.example/p/");
}

// A fragment of members with no trailing comma, spliced last into the "linux" object.
const QByteArray digests =
    R"("bootstrap-size": 1234, "index-size": 56,)"
    R"("bootstrap-sha256": "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",)"
    R"("index-sha256": "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100")";

TEST(ParseMetaData, FromFormatOneOneTheFilesAreNamedWithSizeAndDigest) {
    // Builds a document with the given format version and extra "linux" members, resolved against
    // a fixed https repository.
    const auto parse = [](const QByteArray& version, const QByteArray& linux) {
        return parseMetaData(document("{\"format-version\": \"" + version +
                                      R"(", "linux": {"bootstrap": "b.zip", "packages": "p/", )" +
                                      linux + "}}"),
                             QUrl("https://repo.example/r/"));
    };
    const std::optional<MetaData> signedOne = parse("1.1.0", digests);
    ASSERT_TRUE(signedOne);
    EXPECT_EQ(
        signedOne->bootstrap,
        (FileDigest{1234, "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"}));
    EXPECT_EQ(signedOne->index,
              (FileDigest{56, "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"}));

    // Before 1.1, digest members are ignored even when present, so both FileDigest optionals stay
    // empty.
    const std::optional<MetaData> older = parse("1.0.2", digests);
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->bootstrap);
    EXPECT_FALSE(older->index);

    // Each variant breaks one rule of format 1.1: upper-case hex, a missing size, a negative size,
    // a fractional size, and a size too large for an integer. Each must raise JsonError, not be
    // skipped.
    QByteArray upperCase = digests;
    upperCase.replace("aabb", "AABB");
    QByteArray missing = digests;
    missing.replace(R"("index-size": 56,)", "");
    QByteArray negative = digests;
    negative.replace("1234", "-1");
    QByteArray fraction = digests;
    fraction.replace("1234", "12.5");
    QByteArray huge = digests;
    huge.replace("1234", "1e300");
    for (const QByteArray& broken : {upperCase, missing, negative, fraction, huge})
        EXPECT_THROW(parse("1.1.0", broken), JsonError) << broken.toStdString();
}

// Versions with major 0 or 1 are accepted whatever their minor and patch, and 2.0.0 is refused.
// Text that is not three dot-separated numbers, such as "1.0" or "v1.0.0", fails the comparison
// and is refused too.
TEST(ParseMetaData, FormatVersions) {
    struct Case {
        const char* version;
        bool supported;
        QStringList log;
    };
    const Case cases[] = {
        {"1.9.3", true, {"Retrieved version: 1.9.3", "Is supported: true"}},
        {"0.9.0", true, {"Retrieved version: 0.9.0", "Is supported: true"}},
        {"2.0.0",
         false,
         {"Retrieved version: 2.0.0", "Is supported: false",
          "Currently supported format version is lower than server provided"}},
        {"1.0",
         false,
         {"Unknown error while comparing versions",
          "Currently supported format version is lower than server provided"}},
        {"v1.0.0",
         false,
         {"Unknown error while comparing versions",
          "Currently supported format version is lower than server provided"}},
    };
    const DebugLevel debug;
    for (const Case& test : cases) {
        // A fresh capture per case, so lines logged for an earlier version cannot satisfy this
        // case's ordered check.
        const LogCapture log;
        // The digests are included so that 1.9.3, which counts as 1.1 or later, fails or passes on
        // its version alone, not on missing digest members.
        const QByteArray json = QByteArray(R"({"format-version": ")") + test.version +
                                R"(", "linux": {"bootstrap": "b.zip", "packages": "p/", )" +
                                digests + "}}";
        EXPECT_EQ(parseMetaData(document(json), QUrl("file:///r/")).has_value(), test.supported)
            << test.version;
        EXPECT_TRUE(test::containsInOrder(log.lines(), test.log)) << test.version;
    }
}

TEST(ParseMetaData, MissingKeysWrongTypesAndUnsafeAddressesRaise) {
    // Each document lacks or mistypes one required part: no format-version, a numeric version, no
    // "linux" section, no "packages", an array for "bootstrap". Two more point a file from an
    // https repository to plain http or to a local folder.
    const char* documents[] = {
        R"({"linux": {"bootstrap": "b.zip", "packages": "p/"}})",
        R"({"format-version": 1, "linux": {"bootstrap": "b.zip", "packages": "p/"}})",
        R"({"format-version": "1.0.0", "windows": {"bootstrap": "b.zip", "packages": "p/"}})",
        R"({"format-version": "1.0.0", "linux": {"bootstrap": "b.zip"}})",
        R"({"format-version": "1.0.0", "linux": {"bootstrap": ["b.zip"], "packages": "p/"}})",
        // A secure repository may not send its files over plain http or to a folder.
        R"({"format-version": "1.0.0", "linux": {"bootstrap": "http://evil.example/b.zip",
            "packages": "p/"}})",
        R"({"format-version": "1.0.0", "linux": {"bootstrap": "file:///etc/b.zip",
            "packages": "p/"}})",
    };
    for (const char* json : documents)
        EXPECT_THROW(parseMetaData(document(json), QUrl("https://repo.example/r/")), JsonError)
            << json;
}

// Plain http was allowed only for the host and port that validation connected to.
TEST(ParseMetaData, PlainHttpRepositoryFilesStayOnItsHostAndPort) {
    // "allowed" says whether parsing succeeds; otherwise it must raise JsonError.
    struct Case {
        const char* repository;
        const char* bootstrap;
        const char* packages;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/r/", "b.zip", "p/", true},
        {"http://127.0.0.1:8080/r/", "http://127.0.0.1:8080/other/b.zip", "/p/", true},
        {"http://127.0.0.1/r/", "http://127.0.0.1:80/b.zip", "p/", true},
        {"http://127.0.0.1:8080/r/", "https://mirror.example/b.zip", "p/", true},
        {"http://127.0.0.1:8080/r/", "http://127.0.0.1:8081/b.zip", "p/", false},
        {"http://127.0.0.1:8080/r/", "http://127.0.0.1/b.zip", "p/", false},
        {"http://127.0.0.1/r/", "http://127.0.0.1:8080/b.zip", "p/", false},
        {"http://127.0.0.1:8080/r/", "http://localhost:8080/b.zip", "p/", false},
        {"http://127.0.0.1:8080/r/", "http://evil.example:8080/b.zip", "p/", false},
        {"http://127.0.0.1:8080/r/", "b.zip", "http://127.0.0.2:8080/p/", false},
        {"http://127.0.0.1:8080/r/", "file:///etc/b.zip", "p/", false},
    };
    for (const Case& test : cases) {
        const QByteArray json =
            QByteArray(R"({"format-version": "1.0.0", "linux": {"bootstrap": ")") + test.bootstrap +
            R"(", "packages": ")" + test.packages + R"("}})";
        const QUrl repository(QString::fromLatin1(test.repository));
        const std::string name =
            std::string(test.repository) + " " + test.bootstrap + " " + test.packages;
        if (test.allowed)
            EXPECT_TRUE(parseMetaData(document(json), repository)) << name;
        else
            EXPECT_THROW(parseMetaData(document(json), repository), JsonError) << name;
    }
}

// The first repository has no document, so all three of its attempts fail and it yields nothing.
// Only the second repository's metadata is kept.
TEST(MetaDataProvider, SecondRepositoryServesWhenTheFirstHasNoDocument) {
    QTemporaryDir empty;
    const FolderRepository good(goodDocument);
    const QString missing = QUrl::fromLocalFile(empty.path()).toString() + u'/';
    const LogCapture log;
    // The 1 ms wait between attempts keeps the retries quick.
    MetaDataProvider provider({missing, good.url()}, test::makeTestTrust(), 1ms);
    QCoro::waitFor(provider.load());

    const QList<MetaData> metaData = provider.metaData();
    ASSERT_EQ(metaData.size(), 1);
    EXPECT_EQ(metaData.first().packagesUri.toString(), good.url() + "packages/");
    const QStringList lines = log.lines();
    // One failure line per attempt. Retries are numbered before the second and third attempts
    // only, so "Retry 3/3" never appears.
    EXPECT_EQ(lines.filter("Failed to download metadata: " + missing).size(), 3);
    EXPECT_TRUE(test::containsInOrder(
        lines, {"Retry 1/3", "Retry 2/3", "No metadata ready for: " + missing}));
    EXPECT_FALSE(lines.contains("Retry 3/3"));
}

// Each failed attempt says why: the HTTP status, the network error's number and text, the
// errno of a folder document, or a malformed document.
TEST(MetaDataProvider, FailedAttemptsLogTheirCause) {
    test::HttpTestServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    test::ScriptedResponse dropped = test::ScriptedResponse::ok(goodDocument);
    // The server closes the connection after 10 bytes of the response, so the fetch ends without a
    // whole document.
    dropped.dropAfterBytes = 10;
    server.setResponse("/dropped/lumo_initial_installer.json", dropped);
    QTemporaryDir empty;
    const FolderRepository withoutVersion(R"({"linux": {}})");
    // One byte over the 1048576-byte limit named in its expected cause.
    const FolderRepository oversized(QByteArray((1 << 20) + 1, ' '));
    // A named pipe without a writer would block a plain open for ever.
    QTemporaryDir withPipe;
    // mkfifo returns 0 on success; the test stops here if it cannot create the pipe.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(withPipe.filePath(QString::fromUtf16(metaDataDocumentName)))
                     .constData(),
                 0600),
        0);
    // Nothing listens on this loopback port, so connecting is refused.
    const QString refused =
        "http://127.0.0.1:" + QString::number(test::closedLoopbackPort()) + "/r/";

    struct Case {
        QString repository;
        QString cause;
        bool wontGetMeta; // a fetch that brought no document also says so
    };
    // The cause text follows "msg=..., code=...". Network failures and the oversized document also
    // log the "Won't get meta" line. A missing folder file, a document without a version, and the
    // pipe do not.
    const Case cases[] = {
        {server.urlString("/missing/"), "msg=HTTP status 404, code=0x194", true},
        {refused, "msg=Connection refused, code=0x01", true},
        {server.urlString("/dropped/"), "msg=Connection closed, code=0x02", true},
        {QUrl::fromLocalFile(empty.path()).toString() + u'/',
         "msg=No such file or directory, code=0x02", false},
        {withoutVersion.url(), R"(msg=JSON member "format-version" is missing, code=0x4a)", false},
        {oversized.url(), "msg=document longer than 1048576 bytes, code=0x5a", true},
        {QUrl::fromLocalFile(withPipe.path()).toString() + u'/',
         "msg=not a regular file, code=0x16", false},
    };
    // Each repository is loaded alone through loadRepository, which must report failure after its
    // three attempts.
    for (const Case& test : cases) {
        const LogCapture log;
        MetaDataProvider provider({test.repository}, test::makeTestTrust(), 1ms);
        EXPECT_FALSE(QCoro::waitFor(provider.loadRepository(test.repository)));
        const QStringList lines = log.lines();
        // Log lines show the repository through maskedUrl, so the expected text is built the same
        // way.
        const QString line =
            "Failed to download metadata: " + maskedUrl(test.repository) + ", " + test.cause;
        EXPECT_EQ(lines.count(line), 3) << line.toStdString() << "\n"
                                        << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.count("Won't get meta, invalid repo path provided: " +
                              maskedUrl(test.repository)),
                  test.wontGetMeta ? 3 : 0)
            << test.repository.toStdString();
    }
}

// A document that is not JSON logs a parse failure naming the full file URL. An empty document
// logs the "Won't get meta" line instead. Either way it is logged once per attempt.
TEST(MetaDataProvider, DocumentsThatAreNotObjectsOrEmptyFailEveryAttempt) {
    struct Case {
        QByteArray content;
        QString line;
    };
    const FolderRepository notJson("not json");
    const FolderRepository emptyDocument("");
    const Case cases[] = {
        {"not json", "Failed to parse json: " + notJson.url() + "lumo_initial_installer.json"},
        {"", "Won't get meta, invalid repo path provided: " + emptyDocument.url()},
    };
    // Indexed in step with cases, so each repository is checked against its own expected line.
    const FolderRepository* repositories[] = {&notJson, &emptyDocument};
    for (int index = 0; index < 2; ++index) {
        const LogCapture log;
        MetaDataProvider provider({repositories[index]->url()}, test::makeTestTrust(), 1ms);
        EXPECT_FALSE(QCoro::waitFor(provider.loadRepository(repositories[index]->url())));
        EXPECT_EQ(log.lines().count(cases[index].line), 3) << cases[index].line.toStdString();
    }
}

// Packages URLs are joined by one space in the order repositories were given. "pkgs" has no
// trailing slash and is kept as written.
TEST(MetaDataProvider, LoadedRepositoryUrlsKeepRepositoryOrder) {
    const FolderRepository first(goodDocument);
    const FolderRepository second(
        R"({"format-version": "1.0.2", "linux": {"bootstrap": "b.zip", "packages": "pkgs"}})");
    MetaDataProvider provider({first.url(), second.url()}, test::makeTestTrust(), 1ms);
    QCoro::waitFor(provider.load());
    EXPECT_EQ(provider.loadedRepositoryUrls(), first.url() + "packages/ " + second.url() + "pkgs");
}

// The task is held outside the provider's scope so that it outlives the provider.
TEST(MetaDataProvider, DestroyedWhileWaitingEndsItsLoadsAtOnce) {
    QTemporaryDir empty;
    const QString missing = QUrl::fromLocalFile(empty.path()).toString() + u'/';
    std::optional<QCoro::Task<>> load;
    {
        // An hour between attempts keeps the load waiting after its first failure until the
        // provider is destroyed.
        MetaDataProvider provider({missing}, test::makeTestTrust(), std::chrono::hours(1));
        load.emplace(provider.load());
        EXPECT_FALSE(load->isReady()); // waiting an hour before its second attempt
    }
    EXPECT_TRUE(load->isReady());
}

} // namespace
} // namespace lumo
