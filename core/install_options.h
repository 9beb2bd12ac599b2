#pragma once

#include <QString>
#include <optional>

namespace lumo {

// The answers of a quiet install; present exactly when the installer runs in quiet mode.
struct InstallOptions {
    bool shareUsageData = false;
    bool desktopShortcut = true;
    bool startMenuShortcut = true;
    QString language = QStringLiteral("en_US");
    QString installDirectory = QStringLiteral("/opt/Velmora/Velmora Lumo Software");

    friend bool operator==(const InstallOptions&, const InstallOptions&) = default;
};

InstallOptions defaultInstallOptions();

// Reads a quiet-parameters JSON file. Members that are absent keep their defaults; a file that
// cannot be read, is not a JSON object, or has a member of the wrong type gives nothing.
std::optional<InstallOptions> loadInstallOptions(const QString& path);
// The same for the file's content.
std::optional<InstallOptions> parseInstallOptions(const QByteArray& content);

} // namespace lumo
