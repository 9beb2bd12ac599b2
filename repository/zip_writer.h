#pragma once

#include <QString>

namespace lumo {

// Packs everything below `folder` (names relative to it, deflated, permission bits kept) into
// a zip at `zipPath`. Only regular files and folders are packed: a link or a special file is
// an error naming it. The archive is written under zipPath + ".partial" and renamed into place,
// so `zipPath` is either the old file or the complete new one. On failure `error` says why.
bool writeZipFromFolder(const QString& folder, const QString& zipPath, QString* error);

} // namespace lumo
