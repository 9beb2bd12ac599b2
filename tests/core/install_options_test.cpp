/*
 * Tests loadInstallOptions on JSON files written into a temporary folder: members that are present
 * override the defaults, and anything malformed gives no options. Each case also checks the single
 * log line that tells a parse failure apart from a file that cannot be loaded. The JSON member
 * readers are checked as well: they throw JsonError naming the key that is missing or has the
 * wrong type, and parseJsonObject rejects anything but one complete object.
 */
#include "core/install_options.h"

#include "core/folders.h"
#include "core/json.h"
#include "core/logger.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumo {
namespace {

class InstallOptionsTest : public ::testing::Test {
protected:
    // The logs folder is made once for the suite, before any case logs.
    static void SetUpTestSuite() { ensureLogsDir(); }
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previousLevel = Logger::instance().level();
        // Debug makes every line reach the capture, and a null mirror keeps stderr quiet. TearDown
        // restores the level and sets the mirror back to stderr.
        Logger::instance().setLevel(Debug);
        Logger::instance().setMirror(nullptr);
    }
    void TearDown() override {
        Logger::instance().setLevel(previousLevel);
        Logger::instance().setMirror(stderr);
    }

    QString writeFile(const QByteArray& content) {
        // The counter gives each call its own numbered file, so no case overwrites another's. The
        // path is returned even if the open failed.
        const QString path = folder.filePath(u"params-%1.json"_s.arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir folder;
    int previousLevel = Info;
    int files = 0;
};

InstallOptions options(bool share, bool desktop, bool startMenu, const QString& language,
                       const QString& directory) {
    // Argument order follows the aggregate's member order: share, desktop, start menu, language,
    // directory.
    return {share, desktop, startMenu, language, directory};
}

TEST_F(InstallOptionsTest, DefaultsMatchTheDocumentedValues) {
    const InstallOptions defaults = defaultInstallOptions();
    EXPECT_FALSE(defaults.shareUsageData);
    EXPECT_TRUE(defaults.desktopShortcut);
    EXPECT_TRUE(defaults.startMenuShortcut);
    EXPECT_EQ(defaults.language, u"en_US"_s);
    EXPECT_EQ(defaults.installDirectory, u"/opt/Velmora/Velmora Lumo Software"_s);
}

TEST_F(InstallOptionsTest, ReadsMembersAndRejectsWrongTypes) {
    const InstallOptions defaults = defaultInstallOptions();
    // Missing members keep their defaults, and unknown keys or keys in another case are ignored.
    // One wrong type on any known key rejects the whole file, even when other members are valid.
    // Non-objects, empty or truncated text, trailing data, binary bytes and very deep nesting are
    // all rejected.
    const struct {
        QByteArray content;
        std::optional<InstallOptions> expected;
    } cases[] = {
        {"{}", defaults},
        {"  {}\n", defaults},
        {R"({"share-usage-data": true, "language": "de_DE"})",
         options(true, true, true, u"de_DE"_s, defaults.installDirectory)},
        {R"({"share-usage-data": false, "desktop-shortcut": false, "start-menu-shortcut": false,
             "language": "ja_JP", "install-directory": "/srv/lumo"})",
         options(false, false, false, u"ja_JP"_s, u"/srv/lumo"_s)},
        {R"({"other": [1, 2], "language": "fr_FR", "Language": 7})",
         options(false, true, true, u"fr_FR"_s, defaults.installDirectory)},
        // Each byte is one character: a Latin-1 byte stays itself, UTF-8 is not decoded.
        {"{\"install-directory\": \"/opt/caf\xe9\"}",
         options(false, true, true, u"en_US"_s, u"/opt/caf\u00e9"_s)},
        {"{\"install-directory\": \"/opt/caf\xc3\xa9\"}",
         options(false, true, true, u"en_US"_s, u"/opt/caf\u00c3\u00a9"_s)},
        {R"({"share-usage-data": "yes"})", std::nullopt},
        {R"({"desktop-shortcut": 1})", std::nullopt},
        {R"({"start-menu-shortcut": null})", std::nullopt},
        {R"({"language": 5})", std::nullopt},
        {R"({"install-directory": ["/srv"]})", std::nullopt},
        {R"({"language": "de_DE", "share-usage-data": "true"})", std::nullopt},
        {"[]", std::nullopt},
        {"\"en_US\"", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"{} {}", std::nullopt},
        {"{\"language\": \"de_DE\"", std::nullopt},
        {QByteArray("\x00\x01\xff{}\x7f", 6), std::nullopt},
        {QByteArray(100000, '[') + QByteArray(100000, ']'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.left(80).toStdString());
        const QString path = writeFile(c.content);
        const test::LogCapture log;
        EXPECT_EQ(loadInstallOptions(path), c.expected);
        // Success logs nothing, and every rejected content logs exactly one parse message.
        EXPECT_EQ(log.lines(),
                  c.expected ? QStringList() : QStringList{u"Can't parse JSON options"_s});
    }
}

TEST_F(InstallOptionsTest, FileThatCannotBeLoadedGivesNothing) {
    // The fifo has no writer, so it must be refused without being opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(u"fifo"_s)).constData(), 0600), 0);
    // "{}" plus 1048575 blanks is 1048577 bytes, one past 1 MiB; the later file with one blank
    // fewer is exactly 1048576 bytes and still loads.
    const QString tooLarge = writeFile("{}" + QByteArray(1024 * 1024 - 1, ' '));
    const QString paths[] = {
        folder.filePath(u"missing.json"_s),
        folder.path(),
        folder.filePath(u"fifo"_s), // would block forever if opened
        tooLarge,
        QString(),
        u"/proc/self/mem"_s, // a regular file whose first read fails

    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const test::LogCapture log;
        // Each of these fails before parsing, so the load message appears instead of the parse
        // message.
        EXPECT_EQ(loadInstallOptions(path), std::nullopt);
        EXPECT_EQ(log.lines(), QStringList{u"Can't load JSON file"_s});
    }
    // Just inside the size bound, the same padding still loads.
    EXPECT_EQ(loadInstallOptions(writeFile("{}" + QByteArray(1024 * 1024 - 2, ' '))),
              defaultInstallOptions());
}

TEST_F(InstallOptionsTest, UnreadableFileGivesNothing) {
    // Root ignores a mode of 0, so the read would succeed and the case would mean nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = writeFile("{}");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    const test::LogCapture log;
    EXPECT_EQ(loadInstallOptions(path), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{u"Can't load JSON file"_s});
}

TEST(JsonTest, MemberReadsNameTheKeyOnMissingOrWrongType) {
    const QJsonObject object = parseJsonObject(
        R"({"text": "a", "flag": true, "count": 2.5, "child": {"x": 1}, "list": [1]})");
    // Numbers are read as doubles, so 2.5 stays 2.5, and the child object's member is read through
    // objectMember.
    EXPECT_EQ(stringMember(object, u"text"_s), u"a"_s);
    EXPECT_TRUE(boolMember(object, u"flag"_s));
    EXPECT_EQ(numberMember(object, u"count"_s), 2.5);
    EXPECT_EQ(numberMember(objectMember(object, u"child"_s), u"x"_s), 1);
    EXPECT_EQ(arrayMember(object, u"list"_s).size(), 1);

    // Returns the thrown message, or "no error", which contains no quoted key, so a read that
    // fails to throw fails the check below.
    const auto failureOf = [](const auto& read) -> std::string {
        try {
            read();
        } catch (const JsonError& error) {
            return error.what();
        }
        return "no error";
    };
    const std::pair<std::string, std::function<void()>> failures[] = {
        {"absent", [&] { stringMember(object, u"absent"_s); }},
        {"count", [&] { boolMember(object, u"count"_s); }},
        {"flag", [&] { stringMember(object, u"flag"_s); }},
        {"text", [&] { numberMember(object, u"text"_s); }},
        {"list", [&] { objectMember(object, u"list"_s); }},
        {"child", [&] { arrayMember(object, u"child"_s); }},
    };
    for (const auto& [key, read] : failures)
        EXPECT_NE(failureOf(read).find('"' + key + '"'), std::string::npos) << key;

    // Non-object, truncated, empty and trailing-garbage text each throw instead of returning an
    // object.
    for (const QByteArray& text :
         {QByteArray("[]"), QByteArray("1"), QByteArray("{"), QByteArray(""), QByteArray("{}x")})
        EXPECT_THROW(parseJsonObject(text), JsonError) << text.toStdString();
}

} // namespace
} // namespace lumo
