/*
 * Exercises the zip unpacker. extractAll writes an opened archive's folders and files under a
 * target folder, keeps permission bits but drops setuid, setgid and group write, and replaces
 * existing files and a link standing in the way. Archives with entries outside the target, links,
 * special files, too many entries or too much data are refused, with a message on standard error
 * and nothing left behind. Sandbox gives each test fresh folders. captureStandardError collects
 * messages by redirecting descriptor 2, archiveEntryRefusal is tested entry by entry, and
 * unpackArchive is run as a coroutine while the event loop keeps turning.
 */
#include "repository/zip_archive.h"
#include "tests/support/test_files.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumo {
namespace {

using test::contentOf;
using test::writeFile;
using test::writeZip;
using test::ZipEntry;

// Whatever the code under test writes to standard error while `action` runs.
std::string captureStandardError(const std::function<void()>& action) {
    // Flushes first so that output buffered earlier is not counted, and again after the action so
    // its buffered writes land in the file before descriptor 2 is restored.
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    // dup keeps a copy of the real standard error, and dup2 then points descriptor 2 at the
    // temporary file, so writes through stdio or through the raw descriptor are both caught.
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(sink), STDERR_FILENO);
    action();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    // Writing left the position at the end, so reading back starts from the beginning.
    std::rewind(sink);
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, sink)) > 0;)
        text.append(buffer, count);
    std::fclose(sink);
    return text;
}

using test::treeOf;

// Both folders are removed with the Sandbox. The target is not created up front, so a test can see
// whether an unpack made it.
struct Sandbox {
    QTemporaryDir archives;
    QTemporaryDir root; // holds only "target", so anything that escapes it shows up here
    QString target() const { return root.filePath("target"); }
    QString archive(const char* name) const { return archives.filePath(name); }
};

TEST(ZipArchive, UnpacksNestedFoldersKeepingExecutableBits) {
    Sandbox sandbox;
    const QString zip = sandbox.archive("lumpkg.zip");
    // Folders given explicitly and implied, an empty folder, and modes that must come out as 0755
    // and 0644.
    writeZip(zip, {{"bin/", AE_IFDIR, 0755},
                   {"bin/lumpkg", AE_IFREG, 0755, "#!/bin/sh\necho ok\n"},
                   {"bin/helper", AE_IFREG, 06775, "setuid and group write dropped"},
                   {"share/doc/deep/readme.txt", AE_IFREG, 0644, "read me"},
                   {"empty/", AE_IFDIR, 0755}});
    // Reached through a link: the unpacker must not mistake the caller's own path for an attack.
    ASSERT_TRUE(QDir().mkpath(sandbox.target()));
    const QString viaLink = sandbox.archives.filePath("link-to-target");
    ASSERT_TRUE(QFile::link(sandbox.target(), viaLink));

    ZipArchive archive;
    ASSERT_TRUE(archive.open(zip));
    std::string errors;
    bool unpacked = false;
    // Unpacking through the link must succeed without a word on standard error.
    errors = captureStandardError([&] { unpacked = archive.extractAll(viaLink); });
    archive.close();
    ASSERT_TRUE(unpacked) << errors;
    EXPECT_EQ(errors, "");

    const QString target = sandbox.target();
    EXPECT_EQ(treeOf(target),
              QStringList({"bin", "bin/helper", "bin/lumpkg", "empty", "share", "share/doc",
                           "share/doc/deep", "share/doc/deep/readme.txt"}));
    EXPECT_EQ(contentOf(target + "/bin/lumpkg"), "#!/bin/sh\necho ok\n");
    EXPECT_EQ(contentOf(target + "/share/doc/deep/readme.txt"), "read me");
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(target + "/bin/lumpkg").constData(), &info), 0);
    // Masking with 07777 compares only permission bits, including setuid and setgid, and leaves
    // out the file type bits.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(QFile::encodeName(target + "/bin/helper").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(QFile::encodeName(target + "/share/doc/deep/readme.txt").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Files the archive holds are replaced and others are kept. A symbolic link where the archive
// needs a folder is replaced by a real folder, and the folder it pointed to stays empty.
TEST(ZipArchive, OverwritesExistingFilesAndNeverFollowsLinksInTheTarget) {
    Sandbox sandbox;
    QTemporaryDir outside;
    const QString target = sandbox.target();
    ASSERT_TRUE(writeFile(target + "/bin/lumpkg", "old version"));
    ASSERT_TRUE(writeFile(target + "/keep.txt", "not in the archive"));
    ASSERT_TRUE(QFile::link(outside.path(), target + "/share"));
    const QString zip = sandbox.archive("lumpkg.zip");
    writeZip(zip, {{"bin/lumpkg", AE_IFREG, 0755, "new version"},
                   {"share/readme.txt", AE_IFREG, 0644, "read me"}});

    ZipArchive archive;
    ASSERT_TRUE(archive.open(zip));
    EXPECT_TRUE(archive.extractAll(target));
    archive.close();

    EXPECT_EQ(contentOf(target + "/bin/lumpkg"), "new version");
    EXPECT_EQ(contentOf(target + "/keep.txt"), "not in the archive");
    EXPECT_FALSE(QFileInfo(target + "/share").isSymLink());
    EXPECT_EQ(contentOf(target + "/share/readme.txt"), "read me");
    EXPECT_EQ(treeOf(outside.path()), QStringList());
}

// An empty archive opens but fails to unpack with a single message. Text and a missing file both
// fail to open, extractAll on them fails too, and the target is never created.
TEST(ZipArchive, EmptyArchiveAndNonArchiveFail) {
    Sandbox sandbox;
    const QString empty = sandbox.archive("empty.zip");
    writeZip(empty, {});
    {
        ZipArchive archive;
        bool unpacked = true;
        const std::string errors = captureStandardError([&] {
            EXPECT_TRUE(archive.open(empty));
            unpacked = archive.extractAll(sandbox.target());
        });
        EXPECT_FALSE(unpacked);
        EXPECT_EQ(errors, "Archive is empty\n");
    }

    const QString text = sandbox.archive("text.zip");
    ASSERT_TRUE(writeFile(text, "not a zip at all\n"));
    for (const QString& path : {text, sandbox.archive("missing.zip")}) {
        ZipArchive archive;
        bool opened = true;
        bool unpacked = true;
        const std::string errors = captureStandardError([&] {
            opened = archive.open(path);
            unpacked = archive.extractAll(sandbox.target());
        });
        EXPECT_FALSE(opened);
        EXPECT_FALSE(unpacked);
        // rfind at position 0 checks that the output starts with the message, whatever follows it.
        EXPECT_EQ(errors.rfind("Error while open archive:-30\n", 0), 0u) << errors;
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.target()));
}

// A zip whose headers claim 10 bytes for an entry that unpacks to 2 MiB.
void writeLyingZip(const QString& path) {
    // 2 << 20 is 2097152 bytes of zeros.
    writeZip(path, {{"zeros.bin", AE_IFREG, 0644, QByteArray(2 << 20, '\0')}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray data = file.readAll();
    // Both byte strings are four long, so replacing every occurrence keeps each offset in the file
    // valid.
    const QByteArray realSize("\x00\x00\x20\x00", 4);
    const QByteArray claimedSize("\x0a\x00\x00\x00", 4);
    ASSERT_GT(data.count(realSize), 0);
    data.replace(realSize, claimedSize);
    file.seek(0);
    file.write(data);
    file.close();

    // The header is read back with libarchive itself to confirm that the entry now reports 10
    // bytes.
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    ASSERT_EQ(archive_read_open_filename(reader, QFile::encodeName(path).constData(), 10240),
              ARCHIVE_OK);
    archive_entry* entry = nullptr;
    ASSERT_EQ(archive_read_next_header(reader, &entry), ARCHIVE_OK);
    EXPECT_EQ(archive_entry_size(entry), 10);
    archive_read_free(reader);
}

// Each case builds or loads one archive that must be refused. The refusal must begin with the
// expected message, and the sandbox root must be empty, so entries before the bad one are not left
// behind either.
TEST(ZipArchive, HostileArchivesWriteNothing) {
    const QString fixtures = LUMO_SHARED_FIXTURES_DIR "/hostile-archives/";
    const QByteArray good = "fine on its own";
    const QByteArray zeros(2 << 20, '\0');
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries; // or the fixture file below
        QString fixture;
        std::string message;
        // Limits default to the unpacker's own, and only the last two cases tighten them.
        std::int64_t maxBytes = ZipArchive::defaultMaxUnpackedBytes;
        std::int64_t maxEntries = ZipArchive::defaultMaxEntries;
    };
    // Where a message stops short, only its start is fixed, and the rest of the entry name is not
    // compared.
    const Case cases[] = {
        {"parent",
         {{"good.txt", AE_IFREG, 0644, good}, {"../x", AE_IFREG, 0644, "x"}},
         {},
         "Refused archive entry outside the target folder: ../x\n"},
        {"absolute",
         {{"good.txt", AE_IFREG, 0644, good}, {"/abs/x", AE_IFREG, 0644, "x"}},
         {},
         "Refused archive entry outside the target folder: /abs/x\n"},
        {"climbs back",
         {{"a/b.txt", AE_IFREG, 0644, good}, {"a/../../x", AE_IFREG, 0644, "x"}},
         {},
         "Refused archive entry outside the target folder: a/../../x\n"},
        {"backslashes",
         {{"good.txt", AE_IFREG, 0644, good}, {"..\\..\\x", AE_IFREG, 0644, "x"}},
         {},
         "Refused archive entry outside the target folder: .."},
        {"symbolic link",
         {{"good.txt", AE_IFREG, 0644, good}, {"etc", AE_IFLNK, 0777, {}, "/etc"}},
         {},
         "Refused archive entry that is a link: etc\n"},
        {"zip-slip fixture",
         {},
         fixtures + "zip-slip.zip",
         "Refused archive entry outside the target folder: ../../"},
        {"zip-slip fixture with backslashes",
         {},
         fixtures + "zip-slip-win.zip",
         "Refused archive entry outside the target folder: .."},
        {"declared size over the limit",
         {{"good.txt", AE_IFREG, 0644, good}, {"zeros.bin", AE_IFREG, 0644, zeros}},
         {},
         "Refused archive larger than 1048576 bytes unpacked, at entry: zeros.bin\n",
         1 << 20},
        {"too many entries",
         {{"a", AE_IFREG, 0644, "a"}, {"b", AE_IFREG, 0644, "b"}, {"c", AE_IFREG, 0644, "c"}},
         {},
         "Refused archive with more than 2 entries\n",
         ZipArchive::defaultMaxUnpackedBytes,
         2},
    };
    // Compared with its state before the loop rather than required to be absent.
    const bool evilExisted = QFileInfo::exists("/tmp/evil.txt");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Sandbox sandbox;
        QString zip = item.fixture;
        if (zip.isEmpty()) {
            zip = sandbox.archive("hostile.zip");
            writeZip(zip, item.entries);
        }
        ZipArchive archive(item.maxBytes, item.maxEntries);
        ASSERT_TRUE(archive.open(zip));
        bool unpacked = true;
        const std::string errors =
            captureStandardError([&] { unpacked = archive.extractAll(sandbox.target()); });
        EXPECT_FALSE(unpacked);
        EXPECT_EQ(errors.rfind(item.message, 0), 0u) << errors;
        EXPECT_EQ(treeOf(sandbox.root.path()), QStringList()) << "nothing may be written at all";
    }
    EXPECT_EQ(QFileInfo::exists("/tmp/evil.txt"), evilExisted);
}

// The header claims 10 bytes, but the data runs to 2 MiB, past the 1 MiB limit. The overrun is
// caught while writing, and the earlier zeros.bin keeps its previous content.
TEST(ZipArchive, SizeIsCountedWhileUnpackingAndAPartialUnpackIsRemoved) {
    Sandbox sandbox;
    const QString zip = sandbox.archive("lying.zip");
    writeLyingZip(zip);
    ASSERT_TRUE(writeFile(sandbox.target() + "/zeros.bin", "previous content"));

    ZipArchive archive(1 << 20);
    ASSERT_TRUE(archive.open(zip));
    bool unpacked = true;
    const std::string errors =
        captureStandardError([&] { unpacked = archive.extractAll(sandbox.target()); });
    EXPECT_FALSE(unpacked);
    EXPECT_EQ(errors, "Refused archive entry with more data than its header gives: zeros.bin\n");
    EXPECT_EQ(treeOf(sandbox.target()), QStringList({"zeros.bin"}));
    EXPECT_EQ(contentOf(sandbox.target() + "/zeros.bin"), "previous content");
}

// Checks archiveEntryRefusal on single entries without an archive. ./ prefixes, doubled slashes
// and dots inside names pass. A .. component, absolute or backslash paths, ./ as a file, links and
// special files are refused.
TEST(ZipArchive, EntryRefusals) {
    struct Case {
        const char* name;
        unsigned type;
        const char* hardlink;
        const char* refusal; // nullptr: accepted
    };
    const Case cases[] = {
        {"bin/lumpkg", AE_IFREG, nullptr, nullptr},
        {"./bin/", AE_IFDIR, nullptr, nullptr},
        {"./", AE_IFDIR, nullptr, nullptr},
        {"a//b", AE_IFREG, nullptr, nullptr},
        {"..x/y..", AE_IFREG, nullptr, nullptr},
        {"..", AE_IFDIR, nullptr, "Refused archive entry outside the target folder: .."},
        {"a/../../x", AE_IFREG, nullptr, "Refused archive entry outside the target folder: "},
        {"/etc/passwd", AE_IFREG, nullptr, "Refused archive entry outside the target folder: "},
        {"\\etc\\passwd", AE_IFREG, nullptr, "Refused archive entry outside the target folder: "},
        {"a\\..\\..\\x", AE_IFREG, nullptr, "Refused archive entry outside the target folder: "},
        {"./", AE_IFREG, nullptr, "Refused archive entry without a file name: ./"},
        {"link", AE_IFLNK, nullptr, "Refused archive entry that is a link: link"},
        {"hard", AE_IFREG, "bin/lumpkg", "Refused archive entry that is a link: hard"},
        {"fifo", AE_IFIFO, nullptr, "Refused archive entry that is neither a file nor a folder: "},
        {"tty", AE_IFCHR, nullptr, "Refused archive entry that is neither a file nor a folder: "},
        {"disk", AE_IFBLK, nullptr, "Refused archive entry that is neither a file nor a folder: "},
        {"sock", AE_IFSOCK, nullptr, "Refused archive entry that is neither a file nor a folder: "},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name);
        archive_entry_set_filetype(entry, item.type);
        if (item.hardlink)
            archive_entry_set_hardlink(entry, item.hardlink);
        const std::optional<QString> refusal = archiveEntryRefusal(entry);
        archive_entry_free(entry);
        if (!item.refusal) {
            EXPECT_FALSE(refusal) << refusal->toStdString();
            continue;
        }
        ASSERT_TRUE(refusal);
        // Each refusal must begin with its message and end with the entry's name as given.
        EXPECT_TRUE(refusal->startsWith(QString::fromUtf8(item.refusal))) << refusal->toStdString();
        EXPECT_TRUE(refusal->endsWith(QString::fromUtf8(item.name))) << refusal->toStdString();
    }
}

// A 64 MiB entry keeps the unpack busy long enough that the ticker would stand still if the work
// ran on this thread. A missing archive must then give false.
TEST(UnpackArchive, RunsOffTheEventLoopThread) {
    Sandbox sandbox;
    const QString zip = sandbox.archive("lumpkg.zip");
    writeZip(zip, {{"bin/lumpkg", AE_IFREG, 0755, "#!/bin/sh\n"},
                   {"payload.bin", AE_IFREG, 0644, QByteArray(64 << 20, 'p')}});

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Interval 0 fires whenever the loop is idle, so any tick during waitFor shows the loop kept
    // turning.
    ticker.start(0);
    EXPECT_TRUE(QCoro::waitFor(unpackArchive(zip, sandbox.target())));
    EXPECT_GT(ticks, 0) << "the event loop stood still while unpacking";
    // The executable mode must come through the asynchronous path as well.
    EXPECT_TRUE(QFileInfo(sandbox.target() + "/bin/lumpkg").isExecutable());
    EXPECT_EQ(QFileInfo(sandbox.target() + "/payload.bin").size(), 64 << 20);

    bool unpacked = true;
    captureStandardError([&] {
        unpacked = QCoro::waitFor(unpackArchive(sandbox.archive("missing.zip"), sandbox.target()));
    });
    EXPECT_FALSE(unpacked);
}

} // namespace
} // namespace lumo
