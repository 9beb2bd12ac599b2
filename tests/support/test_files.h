#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace lumo::test {

struct ZipEntry {
    QByteArray name;
    unsigned type = 0100000; // a regular file
    int perm = 0644;
    QByteArray content = {};
    QByteArray symlink = {};
};

// Builds a zip with libarchive's own writer, as a packager would.
void writeZip(const QString& path, const std::vector<ZipEntry>& entries);

// Writes the file, making its folders; false when it could not.
bool writeFile(const QString& path, const QByteArray& content);

// Every path below the folder, hidden ones included, links not followed, sorted.
QStringList treeOf(const QString& folder);

// The file's content, or "<missing>".
QByteArray contentOf(const QString& path);

} // namespace lumo::test
