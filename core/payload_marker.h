#pragma once

#include <QByteArray>

namespace lumo {

// The 32-byte text that precedes the payload appended to an installer file. Only the two halves
// are ever stored: the program's own image must not hold the whole marker, or a search of the
// file would find that copy before the appended one.
inline constexpr char payloadMarkerFirstHalf[] = "THVtbyBJbnN0YWxs";
inline constexpr char payloadMarkerSecondHalf[] = "ZXIgTWFya2VyCg==";
inline constexpr qsizetype payloadMarkerHalfSize = sizeof(payloadMarkerFirstHalf) - 1;
static_assert(sizeof(payloadMarkerSecondHalf) - 1 == payloadMarkerHalfSize);

// Joined at run time, byte by byte through volatile reads, so that no optimiser can fold the
// halves into one 32-byte constant of the binary.
inline QByteArray payloadMarker() {
    QByteArray marker(2 * payloadMarkerHalfSize, Qt::Uninitialized);
    const volatile char* first = payloadMarkerFirstHalf;
    const volatile char* second = payloadMarkerSecondHalf;
    for (qsizetype i = 0; i < payloadMarkerHalfSize; ++i) {
        marker[i] = first[i];
        marker[payloadMarkerHalfSize + i] = second[i];
    }
    return marker;
}

} // namespace lumo
