#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace lumo {

// The data a download server appends to the installer's own file.
class EmbeddedPayloadReader {
public:
    virtual ~EmbeddedPayloadReader() = default;
    // False when there is no readable payload; may raise on a malformed one.
    virtual bool readPayload() = 0;
    virtual std::optional<QByteArray> downloadTimestamp() const = 0;
    virtual std::optional<QByteArray> installerId() const = 0;
    virtual bool isInstallerExpired(const QByteArray& timestamp, const QDateTime& now) const = 0;
};

} // namespace lumo
