// The launcher's unpacking of a bundle: a hostile or damaged archive writes nothing outside its
// folder and is refused as a whole; an unpacked copy changed afterwards is told from an intact
// one.

#include "launcher/bundle_format.h"
#include "launcher/cpio_unpacker.h"
#include "launcher/elf_image.h"
#include "launcher/unpacked_copy.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace lumo::launcher {
namespace {

// One archive member. mode holds both the type bits (AE_IFMT) and the rights, defaulting to a
// regular file with 0644. content is the file's data, or the link target for a symbolic link.
struct Entry {
    std::string name;
    mode_t mode = AE_IFREG | 0644;
    std::string content;
};

// A cpio "newc" archive of the entries, as bsdtar writes them.
std::string newcArchive(const std::vector<Entry>& entries) {
    // The archive is written into a fixed 1 MiB buffer, and used receives the number of bytes
    // written, so a test archive must fit in 1 MiB. With 512-byte blocks the output is padded to
    // whole blocks after the cpio trailer.
    archive* writer = archive_write_new();
    archive_write_set_format_cpio_newc(writer);
    archive_write_set_bytes_per_block(writer, 512);
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const Entry& entry : entries) {
        archive_entry* header = archive_entry_new();
        archive_entry_set_pathname(header, entry.name.c_str());
        archive_entry_set_mode(header, entry.mode);
        // A symbolic link carries its target in the header. Only regular files get data written
        // below.
        if (AE_IFLNK == (entry.mode & AE_IFMT))
            archive_entry_set_symlink(header, entry.content.c_str());
        archive_entry_set_size(header, la_int64_t(entry.content.size()));
        EXPECT_EQ(archive_write_header(writer, header), ARCHIVE_OK)
            << entry.name << ": " << archive_error_string(writer);
        if (AE_IFREG == (entry.mode & AE_IFMT)) {
            EXPECT_EQ(archive_write_data(writer, entry.content.data(), entry.content.size()),
                      la_ssize_t(entry.content.size()));
        }
        archive_entry_free(header);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// Feeds the archive in pieces of `piece` bytes; the unpacker's verdict.
bool unpack(const std::string& archive, const QString& folder, std::string& error,
            size_t piece = 7) {
    // The unpacker writes relative to a descriptor for the target folder. The archive is fed 7
    // bytes at a time by default, so headers and names straddle feed calls. Feeding stops at the
    // first refusal. Success needs every feed to pass and finished() to be true, so a stream
    // ending before its trailer is not success.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    CpioUnpacker unpacker(descriptor, 1 << 20);
    bool ok = true;
    for (size_t at = 0; ok && at < archive.size(); at += piece)
        ok = unpacker.feed(reinterpret_cast<const unsigned char*>(archive.data()) + at,
                           std::min(piece, archive.size() - at));
    ::close(descriptor);
    error = unpacker.error();
    return ok && unpacker.finished();
}

// The 5000-byte file spans many 7-byte pieces. An empty file must still be created.
TEST(CpioUnpacker, WritesFoldersAndFilesFedInPieces) {
    QTemporaryDir target;
    std::string error;
    ASSERT_TRUE(unpack(newcArchive({{"bin", AE_IFDIR | 0755, ""},
                                    {"bin/tool", AE_IFREG | 0755, "#!/bin/sh\n"},
                                    {"lib", AE_IFDIR | 0755, ""},
                                    {"lib/empty.so", AE_IFREG | 0644, ""},
                                    {"lib/data", AE_IFREG | 0644, std::string(5000, 'x')}}),
                       target.path(), error))
        << error;
    EXPECT_EQ(test::contentOf(target.filePath("bin/tool")), "#!/bin/sh\n");
    EXPECT_EQ(test::contentOf(target.filePath("lib/data")), QByteArray(5000, 'x'));
    EXPECT_TRUE(QFileInfo(target.filePath("lib/empty.so")).isFile());
    // Nothing may be changed in place later: files are written read-only.
    EXPECT_EQ(QFileInfo(target.filePath("bin/tool")).permissions() & QFile::WriteOwner, 0);
}

// Besides the expected error text, each case checks that no "escaped" file appeared beside the
// target folder or in /tmp. The last case shows that a file's folder must come earlier in the
// archive, because parent folders are not made on the way.
TEST(CpioUnpacker, RefusesWhatMustNotBeUnpacked) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a name leaving the folder", {{"../escaped", AE_IFREG | 0644, "x"}}, "leaves the folder"},
        {"a name inside that climbs out",
         {{"lib/../../escaped", AE_IFREG | 0644, "x"}},
         "leaves the folder"},
        {"an absolute name", {{"/tmp/escaped", AE_IFREG | 0644, "x"}}, "leaves the folder"},
        {"a symbolic link", {{"link", AE_IFLNK | 0777, "/etc/passwd"}}, "neither a file"},
        {"a set-id program", {{"tool", AE_IFREG | 04755, "x"}}, "set-id"},
        {"a file others may write", {{"tool", AE_IFREG | 0666, "x"}}, "shared-write"},
        {"the same name twice",
         {{"a", AE_IFREG | 0644, "1"}, {"a", AE_IFREG | 0644, "2"}},
         "given twice"},
        {"a file below a missing folder", {{"missing/a", AE_IFREG | 0644, "1"}}, "cannot make"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir target;
        std::string error;
        EXPECT_FALSE(unpack(newcArchive(test.entries), target.path(), error));
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
        EXPECT_FALSE(
            QFileInfo::exists(QFileInfo(target.path() + "/../escaped").absoluteFilePath()));
        EXPECT_FALSE(QFileInfo::exists("/tmp/escaped"));
    }

    // A stream cut short never counts as finished; other bytes after the end are refused.
    const std::string whole = newcArchive({{"a", AE_IFREG | 0644, "content"}});
    QTemporaryDir cut;
    std::string error;
    // Only the first 150 bytes of the stream are fed, so it never reaches its end.
    EXPECT_FALSE(unpack(whole.substr(0, 150), cut.path(), error));
    QTemporaryDir trailing;
    // "junk" follows the block padding and must be refused with "after the end".
    EXPECT_FALSE(unpack(whole + "junk", trailing.path(), error));
    EXPECT_NE(error.find("after the end"), std::string::npos) << error;
}

// A package file holding only a compressed archive, and the header naming it.
struct Bundle {
    QString file;
    BundleHeader header;
};

// The archive is compressed with zstd at level 3 into a buffer of ZSTD_compressBound bytes, then
// shrunk to the real size. The header records both sizes, the program name "tool", and the SHA-256
// of the compressed bytes; sodium_init must succeed before hashing. unpacked is the announced
// unpacked size: 14 below is "program" (7) plus "library" (7).
Bundle makeBundle(const QString& folder, const std::string& archive, size_t unpacked) {
    std::string compressed(ZSTD_compressBound(archive.size()), '\0');
    compressed.resize(
        ZSTD_compress(compressed.data(), compressed.size(), archive.data(), archive.size(), 3));
    Bundle bundle;
    bundle.file = folder + "/package";
    EXPECT_TRUE(test::writeFile(bundle.file, QByteArray::fromStdString(compressed)));
    bundle.header.archiveOffset = 0;
    bundle.header.compressedSize = compressed.size();
    bundle.header.unpackedSize = unpacked;
    bundle.header.program = "tool";
    EXPECT_EQ(sodium_init() >= 0, true);
    crypto_hash_sha256(bundle.header.sha256.data(),
                       reinterpret_cast<const unsigned char*>(compressed.data()),
                       compressed.size());
    return bundle;
}

// Hands the package descriptor, the header and the target path to unpackInto, whose message lands
// in why.
bool unpackBundle(const Bundle& bundle, const QString& folder, std::string& why) {
    const int package = ::open(QFile::encodeName(bundle.file).constData(), O_RDONLY);
    const bool ok = unpackInto(package, bundle.header, folder.toStdString(), why);
    ::close(package);
    return ok;
}

// A second unpack over an intact copy succeeds and keeps it. No ".unpacking-*" entry may remain in
// the parent folder, either after success or, in the damage test, after failure.
TEST(UnpackedCopy, AChangedCopyIsToldFromAnIntactOne) {
    QTemporaryDir work;
    const Bundle bundle = makeBundle(work.path(),
                                     newcArchive({{"bin", AE_IFDIR | 0755, ""},
                                                  {"bin/tool", AE_IFREG | 0755, "program"},
                                                  {"lib", AE_IFDIR | 0755, ""},
                                                  {"lib/libx.so", AE_IFREG | 0644, "library"}}),
                                     14);
    const QString copy = work.filePath("tool-copy");
    std::string why;
    ASSERT_TRUE(unpackBundle(bundle, copy, why)) << why;
    EXPECT_TRUE(isIntact(copy.toStdString()));
    // Unpacking again over the intact copy keeps it (another start was first).
    EXPECT_TRUE(unpackBundle(bundle, copy, why)) << why;
    EXPECT_TRUE(isIntact(copy.toStdString()));
    EXPECT_EQ(QDir(work.path()).entryList({".unpacking-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());

    struct Change {
        const char* name;
        std::function<void(const QString&)> change;
    };
    const std::vector<Change> changes = {
        {"a file rewritten",
         [](const QString& at) {
             ::chmod(QFile::encodeName(at + "/lib/libx.so").constData(), 0644);
             test::writeFile(at + "/lib/libx.so", "library");
             ::chmod(QFile::encodeName(at + "/lib/libx.so").constData(), 0444);
         }},
        {"a file added", [](const QString& at) { test::writeFile(at + "/lib/libevil.so", "x"); }},
        {"a file added at the top", [](const QString& at) { test::writeFile(at + "/extra", "x"); }},
        {"rights changed",
         [](const QString& at) { ::chmod(QFile::encodeName(at + "/bin/tool").constData(), 0777); }},
        {"a file replaced by another",
         [](const QString& at) {
             // A new file with the same name and content replaces the old one.
             QFile::rename(at + "/bin/tool", at + "/bin/old");
             test::writeFile(at + "/bin/tool", "program");
             QFile::remove(at + "/bin/old");
         }},
        {"a file removed", [](const QString& at) { QFile::remove(at + "/lib/libx.so"); }},
        {"the record removed", [](const QString& at) { QFile::remove(at + "/.unpacked"); }},
    };
    for (const Change& test : changes) {
        SCOPED_TRACE(test.name);
        // Each change starts from a fresh copy: discard removes the previous one before it is
        // unpacked again.
        ASSERT_TRUE(discard(copy.toStdString(), why)) << why;
        ASSERT_TRUE(unpackBundle(bundle, copy, why)) << why;
        ASSERT_TRUE(isIntact(copy.toStdString()));
        // Change times have a granularity: a change in the same tick must still show.
        test.change(copy);
        EXPECT_FALSE(isIntact(copy.toStdString()));
    }
}

// A new version's start removes the copies of the program's other versions, except one that a
// running program holds; copies of other programs and other names stay.
TEST(UnpackedCopy, OnlyUnusedCopiesOfOtherVersionsAreRemoved) {
    QTemporaryDir work;
    const Bundle bundle = makeBundle(
        work.path(),
        newcArchive({{"bin", AE_IFDIR | 0755, ""}, {"bin/tool", AE_IFREG | 0755, "x"}}), 1);
    const QString digest(64, 'a');
    const QString cache = work.filePath("cache");
    const QString unused = cache + "/tool-" + digest;
    const QString running = cache + "/tool-" + QString(64, 'b');
    const QString current = cache + "/tool-" + QString(64, 'c');
    // A name counts as another version of the program only as "tool-" plus 64 characters in the
    // same lower case as the a, b and c copies. A different program, a 65th character, upper case
    // or a longer prefix keeps the copy.
    const QStringList others = {cache + "/other-" + digest, cache + "/tool-" + digest + "0",
                                cache + "/tool-" + QString(64, 'A'), cache + "/toolx-" + digest};
    std::string why;
    ASSERT_TRUE(QDir().mkpath(cache));
    for (const QString& copy : QStringList{unused, running, current} + others)
        ASSERT_TRUE(unpackBundle(bundle, copy, why)) << why;
    // holdCopy returns a descriptor that marks the copy as in use. While it stays open,
    // removeUnusedCopies leaves that copy alone.
    const int held = holdCopy(running.toStdString());
    ASSERT_GE(held, 0);

    removeUnusedCopies(cache.toStdString(), "tool", current.toStdString());
    EXPECT_FALSE(QFileInfo::exists(unused));
    EXPECT_TRUE(isIntact(running.toStdString()));
    EXPECT_TRUE(isIntact(current.toStdString()));
    for (const QString& other : others)
        EXPECT_TRUE(isIntact(other.toStdString())) << other.toStdString();
    // No "*.stale-*" remains of the removed copy are left in the cache.
    EXPECT_EQ(QDir(cache).entryList({"*.stale-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    // Once the program ends, its copy goes at the next new version's start.
    ::close(held);
    removeUnusedCopies(cache.toStdString(), "tool", current.toStdString());
    EXPECT_FALSE(QFileInfo::exists(running));
    EXPECT_TRUE(isIntact(current.toStdString()));
}

// A flipped digest bit fails the SHA-256 check. A compressed size 10 bytes short gives damaged
// data, and 10 bytes long runs past the end of the file. An unpacked size of 3 against the 7 real
// bytes fails with "announces". In every case neither the copy nor a staging folder may remain.
TEST(UnpackedCopy, ADamagedBundleLeavesNothing) {
    QTemporaryDir work;
    const std::string archive =
        newcArchive({{"bin", AE_IFDIR | 0755, ""}, {"bin/tool", AE_IFREG | 0755, "program"}});
    struct Case {
        const char* name;
        std::function<void(Bundle&)> damage;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"another digest", [](Bundle& b) { b.header.sha256[0] ^= 1; }, "SHA-256"},
        {"cut short", [](Bundle& b) { b.header.compressedSize -= 10; }, "damaged"},
        {"longer than the file", [](Bundle& b) { b.header.compressedSize += 10; }, "ends before"},
        {"more data than announced", [](Bundle& b) { b.header.unpackedSize = 3; }, "announces"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Bundle bundle = makeBundle(work.path(), archive, 7);
        test.damage(bundle);
        const QString copy = work.filePath("copy");
        std::string why;
        EXPECT_FALSE(unpackBundle(bundle, copy, why));
        EXPECT_NE(why.find(test.error), std::string::npos) << why;
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(QDir(work.path()).entryList({".unpacking-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

// decodeHeader is told the header sits at offset 1000 and sets archiveOffset to 1000 +
// bundleHeaderSize, so the archive starts right after the header. Program names that are empty,
// "..", or contain a slash or blank are refused, and so is a changed first byte.
TEST(BundleFormat, HeadersAndNames) {
    BundleHeader header;
    header.compressedSize = 123456789012;
    header.unpackedSize = 42;
    header.sha256.fill(0xab);
    header.program = "lumo-initial-installer";
    const auto bytes = encodeHeader(header);
    BundleHeader read;
    std::string why;
    ASSERT_TRUE(decodeHeader(bytes.data(), 1000, read, why)) << why;
    EXPECT_EQ(read.archiveOffset, 1000 + bundleHeaderSize);
    EXPECT_EQ(read.compressedSize, header.compressedSize);
    EXPECT_EQ(read.unpackedSize, 42u);
    EXPECT_EQ(read.sha256, header.sha256);
    EXPECT_EQ(read.program, header.program);

    for (const char* program : {"", "..", "a/b", "sp ace"}) {
        header.program = program;
        const auto bad = encodeHeader(header);
        EXPECT_FALSE(decodeHeader(bad.data(), 0, read, why)) << program;
    }
    auto noMagic = bytes;
    noMagic[0] = 'X';
    EXPECT_FALSE(decodeHeader(noMagic.data(), 0, read, why));

    for (const char* path : {"bin/tool", "lib/libQt6Core.so.6", "plugins/tls/libq.so"})
        EXPECT_TRUE(isSafeRelativePath(path)) << path;
    // The refused paths are empty, absolute, or have an empty, "." or ".." segment, a trailing
    // slash, a backslash or a blank.
    for (const char* path : {"", "/abs", "a//b", "a/./b", "a/../b", "..", "a/", "a\\b", "a b"})
        EXPECT_FALSE(isSafeRelativePath(path)) << path;
}

// The launcher copy gets 4096 bytes appended, and elfImageEnd must still report the size before
// the append, which is where appended data begins. A shell script is not an ELF image and gives no
// value.
TEST(ElfImage, EndsWhereAppendedDataBegins) {
    const QString launcher = QStringLiteral(LUMO_BIN_DIR "/lumo-launcher");
    QTemporaryDir work;
    const QString copy = work.filePath("launcher");
    ASSERT_TRUE(QFile::copy(launcher, copy));
    const qint64 size = QFileInfo(copy).size();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(4096, 'z'));
    file.close();
    const int descriptor = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
    const std::optional<std::uint64_t> end = elfImageEnd(descriptor);
    ::close(descriptor);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, std::uint64_t(size));

    ASSERT_TRUE(test::writeFile(work.filePath("text"), "#!/bin/sh\n"));
    const int text = ::open(QFile::encodeName(work.filePath("text")).constData(), O_RDONLY);
    EXPECT_FALSE(elfImageEnd(text));
    ::close(text);
}

} // namespace
} // namespace lumo::launcher
