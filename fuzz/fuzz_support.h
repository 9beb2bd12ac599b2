#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace lumo::fuzz {

// A machine root of its own and a silent log, once per process.
void prepareProcess();

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace lumo::fuzz
