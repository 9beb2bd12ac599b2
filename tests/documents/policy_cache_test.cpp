/*
 * Tests the local cache of privacy policy pages. policyCacheFilePath turns a policy address into a
 * file inside privacyPolicyDir() and makes that folder when it is missing. readPolicyCacheFile
 * returns the file's text, or an empty string plus a warning. The coroutine writePolicyCacheFile
 * puts a new text in place of the old file. Each test begins with freshCacheFolder, so no case
 * sees files left by another, and a LogCapture made just before a call collects the warnings
 * checked after it.
 */
#include "core/folders.h"
#include "documents/policy_cache.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace lumo {
namespace {

using test::LogCapture;

// The one warning expected for every file that cannot be read: a missing file, a folder, or a file
// over maxPolicyCacheBytes.
const QByteArray openFailure = "Failed to open local privacy policy file for reading.";

// The cache folder as start-up leaves it: the working folder and the policy folder exist.
QString freshCacheFolder() {
    QDir(privacyPolicyDir()).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(privacyPolicyDir()));
    return privacyPolicyDir();
}

// The lambda captures nothing and takes everything as parameters, because a coroutine frame keeps
// its parameters but not the lambda object, which is a temporary gone at the end of the statement.
// The coroutine runs until its first suspension, so result may already be set when the call
// returns.
bool writeInEventLoop(const QString& text, const QString& path) {
    std::optional<bool> result;
    QEventLoop loop;
    [](QString text, QString path, std::optional<bool>& result, QEventLoop& loop) -> QCoro::Task<> {
        result = co_await writePolicyCacheFile(std::move(text), std::move(path));
        loop.quit();
    }(text, path, result, loop);
    if (!result) {
        // The event loop runs only while the write is pending. The 10000 ms timer bounds it, so a
        // hung write leaves result empty and value_or(false) reports failure instead of blocking
        // the test.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(result.has_value()) << "write did not finish";
    return result.value_or(false);
}

// Only an address whose last slash is followed by a real file name yields that name. An empty
// address, a bare name with no slash, a trailing slash and ".." all fall back to policy-EN.html.
TEST(PolicyCache, FileNameIsTheLastSegmentOfTheAddressOrEnglish) {
    const QString folder = freshCacheFolder();
    const struct {
        const char* uri;
        const char* file;
    } cases[] = {
        {"https://www.velmora.example/landing/lumo-policy/policy-DE.html", "policy-DE.html"},
        {"http://127.0.0.1:8080/landing/lumo-policy/policy-zh-CN.html", "policy-zh-CN.html"},
        {"", "policy-EN.html"},
        {"policy-FR.html", "policy-EN.html"},
        {"https://www.velmora.example/landing/", "policy-EN.html"},
        {"https://www.velmora.example/landing/..", "policy-EN.html"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(policyCacheFilePath(QString::fromUtf8(entry.uri)),
                  folder + u'/' + QString::fromUtf8(entry.file))
            << entry.uri;
}

TEST(PolicyCache, MissingFolderIsCreatedOneLevelDeepWithAWarning) {
    freshCacheFolder();
    const QString warning =
        "Privacy policy directory not found, creating it: " + privacyPolicyDir();
    const QString uri = "https://www.velmora.example/landing/lumo-policy/policy-JA.html";

    ASSERT_TRUE(QDir(privacyPolicyDir()).removeRecursively());
    LogCapture created;
    EXPECT_EQ(policyCacheFilePath(uri), privacyPolicyDir() + "/policy-JA.html");
    EXPECT_TRUE(QDir(privacyPolicyDir()).exists());
    // The warning is logged once per creation; the next call finds the folder and logs nothing.
    EXPECT_EQ(created.lines().count(warning), 1);

    LogCapture present;
    policyCacheFilePath(uri);
    EXPECT_FALSE(present.contains(warning));

    // Only the last level is made; a missing working folder stays missing.
    ASSERT_TRUE(QDir(workDir()).removeRecursively());
    LogCapture deeper;
    EXPECT_EQ(policyCacheFilePath(uri), privacyPolicyDir() + "/policy-JA.html");
    EXPECT_TRUE(deeper.contains(warning));
    EXPECT_FALSE(QDir(privacyPolicyDir()).exists());
    freshCacheFolder();
}

TEST(PolicyCache, UnreadableFilesGiveEmptyTextAndTheirWarning) {
    const QString folder = freshCacheFolder();
    ASSERT_TRUE(
        test::writeFile(folder + "/too-large.html", QByteArray(maxPolicyCacheBytes + 1, 'x')));
    // A folder named like a policy file, so that opening a directory fails the same way as a
    // missing file.
    ASSERT_TRUE(QDir().mkpath(folder + "/policy-KO.html"));
    const struct {
        QString path;
        QByteArray warning;
    } cases[] = {
        {QString(), "File path is empty."},
        {folder + "/policy-missing.html", openFailure},
        {folder + "/policy-KO.html", openFailure}, // a folder
        {folder + "/too-large.html", openFailure},
    };
    for (const auto& entry : cases) {
        LogCapture log;
        EXPECT_TRUE(readPolicyCacheFile(entry.path).isEmpty()) << entry.path.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(entry.warning))) << entry.path.toStdString();
    }
}

// Valid UTF-8 reads back unchanged. The invalid bytes 0xFF and 0xFE each become U+FFFD. A file of
// exactly maxPolicyCacheBytes is read in full, while one byte more was refused in the previous
// test.
TEST(PolicyCache, ReadsUtf8UpToTheBoundAndReplacesDamagedBytes) {
    const QString folder = freshCacheFolder();
    const QString text =
        QString::fromUtf8("<p>Datenschutz \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC</p>");
    ASSERT_TRUE(test::writeFile(folder + "/policy-DE.html", text.toUtf8()));
    EXPECT_EQ(readPolicyCacheFile(folder + "/policy-DE.html"), text);

    ASSERT_TRUE(test::writeFile(folder + "/policy-RU.html", QByteArray("<p>a\xFF\xFE</p>")));
    EXPECT_EQ(readPolicyCacheFile(folder + "/policy-RU.html"),
              QString::fromUtf8("<p>a\xEF\xBF\xBD\xEF\xBF\xBD</p>"));

    ASSERT_TRUE(test::writeFile(folder + "/largest.html", QByteArray(maxPolicyCacheBytes, 'y')));
    EXPECT_EQ(readPolicyCacheFile(folder + "/largest.html").size(), maxPolicyCacheBytes);
}

TEST(PolicyCache, WriteReplacesTheFileWithoutTouchingTheOldOneInPlace) {
    const QString folder = freshCacheFolder();
    const QString path = folder + "/policy-DE.html";
    const QString first = QString::fromUtf8("<p>Erste Fassung \xE2\x80\x94 alt</p>");
    const QString second = QString::fromUtf8("<p>Zweite \xE6\x97\xA5</p>");
    ASSERT_TRUE(writeInEventLoop(first, path));
    EXPECT_EQ(readPolicyCacheFile(path), first);

    // A reader that opened the old file keeps reading all of it: the new text goes to a new
    // file that replaces the old one, so a write cut short can never leave half a document.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeInEventLoop(second, path));
    EXPECT_EQ(QString::fromUtf8(reader.readAll()), first);
    EXPECT_EQ(readPolicyCacheFile(path), second);
    // Only the final file is left in the folder; nothing of the write stays behind beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"policy-DE.html"});
}

// Paths that are empty, have no folder part, or end in a slash are refused with the "Invalid file
// path" line. A missing parent folder also fails, with exactly one error line.
TEST(PolicyCache, WritesToBadPathsFailWithALogLine) {
    const QString folder = freshCacheFolder();
    const struct {
        QString path;
        QString warning;
    } cases[] = {
        {QString(), "Error occured: Invalid file path"},
        {"policy-EN.html", "Error occured: Invalid file path"},
        {folder + "/", "Error occured: Invalid file path"},
    };
    for (const auto& entry : cases) {
        LogCapture log;
        EXPECT_FALSE(writeInEventLoop("<p>x</p>", entry.path)) << entry.path.toStdString();
        EXPECT_TRUE(log.contains(entry.warning)) << entry.path.toStdString();
    }

    LogCapture missingFolder;
    EXPECT_FALSE(writeInEventLoop("<p>x</p>", folder + "/gone/policy-EN.html"));
    EXPECT_TRUE(missingFolder.lines().filter("Error occured: ").size() == 1)
        << missingFolder.text().toStdString();
}

} // namespace
} // namespace lumo
