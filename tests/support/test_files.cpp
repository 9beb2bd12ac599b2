/*
 * Test helpers for files on disk: writing zip archives through libarchive, writing files along
 * with their parent folders, and listing or reading what a folder holds so that results can be
 * compared.
 */
#include "tests/support/test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace lumo::test {

void writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    QDir().mkpath(QFileInfo(path).path());
    archive* writer = archive_write_new();
    // ASSERT_* returns from this void function on failure, so the archive stays unfinished and the
    // test fails.
    ASSERT_EQ(archive_write_set_format_zip(writer), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const ZipEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.constData());
        // Type and permission bits are set apart: the defaults give 0100000 with 0644, a regular
        // rw-r--r-- file.
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.perm);
        archive_entry_set_size(entry, item.content.size());
        if (!item.symlink.isEmpty())
            archive_entry_set_symlink(entry, item.symlink.constData());
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << item.name.constData();
        // No data is written for entries without content, such as folders or links.
        if (!item.content.isEmpty()) {
            ASSERT_EQ(archive_write_data(writer, item.content.constData(), item.content.size()),
                      item.content.size());
        }
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList treeOf(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // The placeholder makes a missing file compare differently from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace lumo::test
