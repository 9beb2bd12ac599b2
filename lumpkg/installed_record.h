#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumo::lumpkg {

inline constexpr char16_t recordFileName[] = u"lumpkg.registry";

struct InstalledFile {
    QString path; // relative to the installation folder
    qint64 size = 0;
    QString sha256;
};

struct InstalledPackage {
    QString name;
    QString version;
    QList<InstalledFile> files;

    // The paths of its files, relative to the installation folder.
    QStringList paths() const;
};

// The installed-files record, "lumpkg.registry" in the installation folder.
struct InstalledRecord {
    QList<InstalledPackage> packages;

    // Nothing when the record is missing or not a well-formed record.
    static std::optional<InstalledRecord> load(const QString& installDir);
    // The record's file content; a transaction writes it with the files it describes.
    QByteArray toJson() const;
    void replace(const InstalledPackage& package);
    // Drops the package's entry, if there is one.
    void remove(const QString& name);
    const InstalledPackage* find(const QString& name) const;
    // Every recorded file is present with its recorded size and digest.
    bool isIntact(const QString& installDir) const;
};

// The record's file in an installation folder.
QString recordPath(const QString& installDir);

} // namespace lumo::lumpkg
