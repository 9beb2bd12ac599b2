/*
 * Reads and writes, in one JSON file, the highest index version seen per key id, e.g. {"abc": 7}.
 * load builds the in-memory map once, highest and remember then work on that map only, and nothing
 * reaches the disk until save writes the whole map over the file, so a caller has to call save
 * after remember for the versions to last.
 */
#include "lumpkg/seen_versions_file.h"

#include "core/json.h"
#include "lumpkg/small_files.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumo::lumpkg {

namespace {

// One entry per signing key: a few hundred bytes in practice.
constexpr qint64 seenVersionsSizeLimit = 1 << 20;
// Beyond 2^53 a JSON number no longer holds every whole value.
constexpr double largestWholeNumber = 9007199254740992.0;

} // namespace

SeenVersionsFile::SeenVersionsFile(QString path)
    : path(std::move(path)) {}

std::variant<SeenVersionsFile, QString> SeenVersionsFile::load(QString path) {
    SeenVersionsFile file(std::move(path));
    const QFileInfo info(file.path);
    // Only a path that is neither there nor a symlink means an empty record; a dangling symlink
    // goes on to readSmallFile, fails there and is reported as damaged.
    if (!info.exists() && !info.isSymLink())
        return file;
    const QString damaged = QStringLiteral("the record of seen index versions is damaged: ");
    const std::optional<QByteArray> content = readSmallFile(file.path, seenVersionsSizeLimit);
    if (!content)
        return damaged + file.path;
    QJsonObject object;
    try {
        object = parseJsonObject(*content);
    } catch (const JsonError&) {
        return damaged + file.path;
    }
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const double value = entry.value().toDouble(-1);
        // Only whole numbers from 0 to 2^53 pass: a string gives isDouble false, NaN or -1 fails
        // the range test, and 2.5 casts to 2, which differs from 2.5, so it is refused too.
        if (!entry.value().isDouble() || !(value >= 0 && value <= largestWholeNumber) ||
            value != static_cast<double>(static_cast<qint64>(value)))
            return damaged + file.path;
        file.versions[entry.key()] = static_cast<qint64>(value);
    }
    return file;
}

std::optional<qint64> SeenVersionsFile::highest(const QString& keyId) {
    const auto found = versions.find(keyId);
    if (found == versions.end())
        return std::nullopt;
    return found->second;
}

void SeenVersionsFile::remember(const QString& keyId, qint64 version) {
    versions[keyId] = version;
}

bool SeenVersionsFile::save(QString* error) const {
    QJsonObject object;
    for (const auto& [keyId, version] : versions)
        object.insert(keyId, static_cast<double>(version));
    return writeAtomically(path, QJsonDocument(object).toJson(), error);
}

} // namespace lumo::lumpkg
