#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumo {

struct StampRequest {
    QString installer;
    QString output;
    std::optional<QString> installerId;       // the "mpid" element, left out when absent
    std::optional<QString> downloadTimestamp; // the "timestamp" element, left out when absent
};

// The payload document, "<fileid><mpid>ID</mpid><timestamp>TIME</timestamp></fileid>", with
// the values escaped. Nothing, with `error` set, when a value holds a character XML 1.0 cannot
// carry or the timestamp is no UTC time of the form 2024-05-01T10:00:00Z.
std::optional<QByteArray> payloadDocument(const StampRequest& request, QString* error);

// Writes a copy of the installer, with the same permissions, followed by the marker, the
// standard Base64 of the payload document and a zero byte. An installer that already carries
// a payload is refused: its reader would find the old one first.
bool stampInstaller(const StampRequest& request, QString* error);

} // namespace lumo
