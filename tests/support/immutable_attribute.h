#pragma once

#include <QString>

namespace lumo::test {

// Sets or clears a file's immutable attribute, which stops even root from changing it; false
// where the file system or the rights do not allow it.
bool setImmutable(const QString& path, bool on);

} // namespace lumo::test
