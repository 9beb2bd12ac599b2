#include "core/install_options.h"

#include "core/json.h"
#include "core/logger.h"

#include <QFile>
#include <QFileInfo>

namespace lumo {

namespace {

// A parameters file holds five short members; anything this large is not one, and the limit
// keeps a wrong path (a disk image, /dev/zero behind a link) from being read into memory.
constexpr qint64 maximumFileSize = 1024 * 1024;

std::optional<QByteArray> readSmallFile(const QString& path) {
    // Only regular files: opening a FIFO would block start-up until someone writes to it.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError || content.size() > maximumFileSize)
        return std::nullopt;
    return content;
}

} // namespace

InstallOptions defaultInstallOptions() {
    return InstallOptions{};
}

std::optional<InstallOptions> loadInstallOptions(const QString& path) {
    const std::optional<QByteArray> content = readSmallFile(path);
    if (!content) {
        logInfo("Can't load JSON file");
        return std::nullopt;
    }
    return parseInstallOptions(*content);
}

std::optional<InstallOptions> parseInstallOptions(const QByteArray& content) {
    // Each byte becomes one UTF-16 unit: the file is meant to be ASCII, and this keeps any other
    // byte from making the whole file undecodable.
    const QByteArray text = QString::fromLatin1(content).toUtf8();

    InstallOptions options = defaultInstallOptions();
    try {
        const QJsonObject object = parseJsonObject(text);
        const auto readString = [&object](const QString& key, QString& field) {
            if (object.contains(key))
                field = stringMember(object, key);
        };
        const auto readBool = [&object](const QString& key, bool& field) {
            if (object.contains(key))
                field = boolMember(object, key);
        };
        readString(QStringLiteral("language"), options.language);
        readBool(QStringLiteral("share-usage-data"), options.shareUsageData);
        readBool(QStringLiteral("desktop-shortcut"), options.desktopShortcut);
        readBool(QStringLiteral("start-menu-shortcut"), options.startMenuShortcut);
        readString(QStringLiteral("install-directory"), options.installDirectory);
    } catch (const JsonError&) {
        logInfo("Can't parse JSON options");
        return std::nullopt;
    }
    return options;
}

} // namespace lumo
