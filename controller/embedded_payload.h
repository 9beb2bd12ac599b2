#pragma once

#include "controller/embedded_payload_reader.h"
#include "core/xml_document.h"

#include <QByteArrayView>
#include <QString>

namespace lumo {

// Reads the payload a download server appended to an installer file: the 32-byte marker, the
// Base64 text of an XML document, and a zero byte or the end of the file.
class EmbeddedPayload : public EmbeddedPayloadReader {
public:
    // `file` is the installer file to read; the running program's own by default.
    explicit EmbeddedPayload(QString file = defaultFile());

    // True when a payload document was parsed, whether or not it held the two values. Throws
    // the Base64 decoder's errors, and std::filesystem::filesystem_error when the file's status
    // cannot be queried for a reason other than its absence.
    bool readPayload() override;
    std::optional<QByteArray> downloadTimestamp() const override { return downloadTimestampValue; }
    std::optional<QByteArray> installerId() const override { return installerIdValue; }
    bool isInstallerExpired(const QByteArray& timestamp, const QDateTime& now) const override;

    std::optional<QByteArray> valueAt(QByteArrayView path) const { return document.valueAt(path); }

    static QString defaultFile();

private:
    QString file;
    PayloadDocument document;
    std::optional<QByteArray> installerIdValue;
    std::optional<QByteArray> downloadTimestampValue;
};

// Seconds since 1970-01-01 00:00:00 UTC of a "%Y-%m-%dT%H:%M:%SZ" text read from the left as far
// as it matches; fields not read stay zero and fields out of range roll over. -1 for a time
// before 1970, as the all-zero fields are.
qint64 downloadTimeSeconds(QByteArrayView timestampText);

// Whether an installer downloaded at the time the text gives is more than ten days old at `now`,
// in 100-nanosecond units since 1970-01-01 00:00:00 UTC.
bool isInstallerExpiredAt(QByteArrayView timestampText, qint64 now);

} // namespace lumo
