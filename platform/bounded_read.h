#pragma once

#include <QByteArray>
#include <optional>

namespace lumo::platform {

// Reads the descriptor to its end, but never more than one byte past `limit`, so a caller can
// tell a file that is too long without reading all of it. Nothing, with errno in `error`, when
// a read fails.
std::optional<QByteArray> readAtMostOnePast(int descriptor, qint64 limit, int* error);

} // namespace lumo::platform
