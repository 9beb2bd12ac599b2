/*
 * Tests verifyBootstrap and readExpectedHash against files written into a temporary folder. A
 * table of checksum-file contents shows which forms of a SHA-256 line verify an archive holding
 * "abc". Further cases show that an absent or non-file path never verifies, and that a signed
 * FileDigest of size and digest must also match, with one log line naming the mismatch.
 * readExpectedHash is shown to return the first space-separated piece of the first line, or an
 * empty string.
 */
#include "repository/bootstrap_verification.h"
#include "tests/support/log_capture.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::LogCapture;

// SHA-256 of "abc", the standard test vector.
const QByteArray abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Each instance owns one temporary folder, which is removed together with its files when the
// instance goes out of scope.
struct Files {
    QTemporaryDir folder;
    // Creates or truncates the named file and returns its path; a failed open is recorded as a
    // test failure, but the path is still returned.
    QString write(const char* name, const QByteArray& content) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when write returns, so the content is on disk before the path is used.
        file.write(content);
        return path;
    }
};

TEST(VerifyBootstrap, ChecksumFileForms) {
    struct Case {
        const char* name;
        QByteArray checksum;
        bool verified;
    };
    // Accepted lines have 64 lower-case hex digits first on the first line, after optional blanks,
    // ended by a space, a line end or the end of the file; the long-name case shows the rest of
    // the line need not fit the read. Rejected are upper case, a tab separator, a first line
    // without a digest, and 63 or 65 digits.
    const Case cases[] = {
        {"digest, two blanks, name", abcDigest + "  lumpkg.zip\n", true},
        {"digest only, no line end", abcDigest, true},
        {"leading blanks", "   " + abcDigest + " lumpkg.zip\n", true},
        {"CR LF line end", abcDigest + "\r\n", true},
        {"long file name past the read bound", abcDigest + " " + QByteArray(10000, 'n') + "\n",
         true},
        {"upper case", abcDigest.toUpper() + "  lumpkg.zip\n", false},
        {"digest on the second line", "\n" + abcDigest + "  lumpkg.zip\n", false},
        {"tab separated", abcDigest + "\tlumpkg.zip\n", false},
        {"empty file", "", false},
        {"blanks only", "   \n", false},
        {"one digit short", abcDigest.chopped(1) + "\n", false},
        {"one character more", abcDigest + "0\n", false},
        {"another file's digest", QByteArray(64, '0') + "  lumpkg.zip\n", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Files files;
        // Every case archives the three bytes "abc", so abcDigest is the only digest that can
        // verify.
        const QString archive = files.write("lumpkg.zip", "abc");
        const QString checksum = files.write("lumpkg.zip.sha2", item.checksum);
        EXPECT_EQ(QCoro::waitFor(verifyBootstrap(archive, checksum)), item.verified);
    }
}

TEST(VerifyBootstrap, MissingFilesNeverVerify) {
    Files files;
    const QString archive = files.write("lumpkg.zip", "abc");
    const QString checksum = files.write("lumpkg.zip.sha2", abcDigest + "  lumpkg.zip\n");
    ASSERT_TRUE(QCoro::waitFor(verifyBootstrap(archive, checksum)));

    const QString absent = files.folder.filePath("absent");
    // An absent archive or checksum argument fails before anything is read.
    EXPECT_FALSE(QCoro::waitFor(verifyBootstrap(std::nullopt, checksum)));
    EXPECT_FALSE(QCoro::waitFor(verifyBootstrap(archive, std::nullopt)));
    EXPECT_FALSE(QCoro::waitFor(verifyBootstrap(absent, checksum)));
    EXPECT_FALSE(QCoro::waitFor(verifyBootstrap(archive, absent)));
    // A folder given in place of the archive fails as well.
    EXPECT_FALSE(QCoro::waitFor(verifyBootstrap(files.folder.path(), checksum)));
}

TEST(VerifyBootstrap, SignedMetadataMustNameTheArchive) {
    // An attacker who replaces the archive can replace its checksum file too; the signed size
    // and digest cannot be replaced.
    Files files;
    const QString archive = files.write("lumpkg.zip", "abc");
    const QString checksum = files.write("lumpkg.zip.sha2", abcDigest + "  lumpkg.zip\n");
    // The signed size is 3 because the archive holds the three bytes "abc".
    const struct {
        const char* name;
        FileDigest digest;
        bool verified;
        QString line; // empty: nothing logged
    } cases[] = {
        {"the signed archive", {3, abcDigest}, true, ""},
        {"another size",
         {4, abcDigest},
         false,
         "Bootstrap archive is not the one the signed metadata names: 3 bytes, not 4"},
        {"another digest",
         {3, QString(64, u'0')},
         false,
         "Bootstrap archive is not the one the signed metadata names: SHA-256 " + abcDigest},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const LogCapture log;
        // Only a mismatch logs, and the line reports the archive's actual size or digest, not the
        // signed value.
        EXPECT_EQ(QCoro::waitFor(verifyBootstrap(archive, checksum, test.digest)), test.verified);
        EXPECT_EQ(log.lines(), test.line.isEmpty() ? QStringList() : QStringList{test.line});
    }
}

TEST(ReadExpectedHash, FirstSpaceSeparatedPieceOfTheFirstLine) {
    // A tab does not split a piece, a UTF-8 byte order mark is skipped, and a first line of blanks
    // gives an empty result even when the next line has text.
    const std::pair<QByteArray, QString> cases[] = {
        {"  abc  def\nghi\n", "abc"},
        {"a\tb c\n", "a\tb"},
        {"\xef\xbb\xbf"
         "abc def\n",
         "abc"},
        {"", ""},
        {" \n abc\n", ""},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content.toStdString());
        Files files;
        EXPECT_EQ(QCoro::waitFor(readExpectedHash(files.write("sum", content))), expected);
    }
    Files files;
    // An absent file reads as an empty string rather than failing.
    EXPECT_EQ(QCoro::waitFor(readExpectedHash(files.folder.filePath("absent"))), "");
}

} // namespace
} // namespace lumo
