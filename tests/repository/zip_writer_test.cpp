/*
 * Checks that writeZipFromFolder packs a folder tree that ZipArchive extracts back to the same
 * names, contents and permission bits, deflating the data as it goes. It also checks that symlinks
 * (dangling ones too) and FIFOs are refused, that the error names the offending path, and that an
 * existing archive at the target stays as it was. A missing source folder and a target under a
 * regular file must both fail with the path in the error and leave nothing new behind.
 */
#include "repository/zip_archive.h"
#include "repository/zip_writer.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

using test::contentOf;
using test::writeFile;

using test::treeOf;

// Uses lstat so a link reports its own mode and not its target's; keeps the permission plus
// setuid, setgid and sticky bits (mask 07777), or returns -1 when lstat fails.
int permissionsOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                      : -1;
}

TEST(ZipWriter, PacksFilesAndFoldersThatTheReaderUnpacksAlike) {
    QTemporaryDir source;
    QTemporaryDir output;
    const QString root = source.path() + "/content";
    ASSERT_TRUE(writeFile(root + "/tool", "#!/bin/sh\n"));
    // A large, highly repetitive file: its tail "end" is compared after extraction, and its
    // repetition lets the size check at the end tell deflated data from stored data.
    ASSERT_TRUE(writeFile(root + "/lib/data.bin", QByteArray(300000, 'x') + "end"));
    ASSERT_TRUE(writeFile(root + "/.hidden", "h"));
    // A non-ASCII name with a space must come back under the same UTF-8 name.
    ASSERT_TRUE(writeFile(root + QString::fromUtf8("/réglages ü.txt"), "utf-8 name"));
    // An empty folder has no file to carry it into the archive, so it must be stored as an entry
    // of its own to match the tree below.
    ASSERT_TRUE(QDir().mkpath(root + "/empty"));
    ::chmod(QFile::encodeName(root + "/tool").constData(), 0755);
    ::chmod(QFile::encodeName(root + "/lib/data.bin").constData(), 0640);

    const QString zip = output.path() + "/out.zip";
    QString error;
    ASSERT_TRUE(writeZipFromFolder(root, zip, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(treeOf(output.path()), QStringList{"out.zip"}); // no ".partial" left

    QTemporaryDir unpacked;
    ZipArchive archive;
    ASSERT_TRUE(archive.open(zip));
    ASSERT_TRUE(archive.extractAll(unpacked.path()));
    // The whole extracted tree must equal the source tree, hidden file and empty folder included.
    EXPECT_EQ(treeOf(unpacked.path()), treeOf(root));
    EXPECT_EQ(contentOf(unpacked.path() + "/lib/data.bin"), contentOf(root + "/lib/data.bin"));
    EXPECT_EQ(contentOf(unpacked.path() + QString::fromUtf8("/réglages ü.txt")), "utf-8 name");
    // The modes set with chmod above must survive, so the writer stores Unix mode bits and the
    // reader restores them.
    EXPECT_EQ(permissionsOf(unpacked.path() + "/tool"), 0755);
    EXPECT_EQ(permissionsOf(unpacked.path() + "/lib/data.bin"), 0640);
    // Deflated, not stored: 300000 equal bytes shrink to almost nothing.
    EXPECT_LT(QFileInfo(zip).size(), 10000);
}

// Each case builds a folder with one plain file next to one special entry and expects the whole
// write to fail.
TEST(ZipWriter, RefusesLinksAndSpecialFilesNamingThemAndLeavesTheOldArchive) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make; // creates `name` at the given path
    };
    const Case cases[] = {
        {"link", [](const QString& path) { return QFile::link("/etc/passwd", path); }},
        {"dangling", [](const QString& path) { return QFile::link("/nowhere", path); }},
        {"fifo",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
         }},
    };
    // Every case gets fresh temporary folders, and SCOPED_TRACE labels any failure with the case
    // name.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir source;
        QTemporaryDir output;
        ASSERT_TRUE(writeFile(source.path() + "/a/plain", "plain"));
        const QString special = source.path() + "/a/" + testCase.name;
        ASSERT_TRUE(testCase.make(special));
        const QString zip = output.path() + "/out.zip";
        // A previous archive sits at the target; it must keep its exact bytes after the refused
        // write.
        ASSERT_TRUE(writeFile(zip, "previous archive"));

        QString error;
        EXPECT_FALSE(writeZipFromFolder(source.path(), zip, &error));
        EXPECT_TRUE(error.contains(special)) << error.toStdString();
        EXPECT_EQ(contentOf(zip), "previous archive");
        // Nothing else may be left beside the target, such as a half-written file.
        EXPECT_EQ(treeOf(output.path()), QStringList{"out.zip"});
    }
}

TEST(ZipWriter, ReportsAMissingFolderAndAnUnwritableTarget) {
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.path() + "/file", "x"));
    QString error;
    EXPECT_FALSE(writeZipFromFolder(folder.path() + "/missing", folder.path() + "/a.zip", &error));
    EXPECT_TRUE(error.contains("/missing")) << error.toStdString();
    // A file where the archive's folder should be: fails even for root.
    EXPECT_FALSE(writeZipFromFolder(folder.path(), folder.path() + "/file/a.zip", &error));
    EXPECT_TRUE(error.contains("/file/a.zip")) << error.toStdString();
    // After both failures the folder still holds only its original file: no a.zip and no
    // leftovers.
    EXPECT_EQ(treeOf(folder.path()), QStringList{"file"});
}

} // namespace
} // namespace lumo
