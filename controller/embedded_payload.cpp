/*
 * Reads the Base64 payload appended to an installer file and judges whether the installer is too
 * old. readPayload maps or reads the whole file, finds the marker, and decodes the bytes up to the
 * next zero byte. It parses them as a document and keeps the installer id and download timestamp.
 * The expiry check parses that timestamp field by field, turns it into seconds as UTC, and
 * compares it with the current time in 100-nanosecond units.
 */
#include "controller/embedded_payload.h"

#include "core/base64.h"
#include "core/payload_marker.h"
#include "platform/executable_file.h"

#include <QFile>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>

namespace lumo {

namespace {

constexpr qint64 unitsPerSecond = 10'000'000;
constexpr qint64 unitsPerMillisecond = 10'000;
// A timestamp of 0 seconds gives a deadline of 8,640,000,000,000 units.
constexpr qint64 validityUnits = 864'000 * unitsPerSecond; // ten days

// Reads `pattern` from the left in the manner of std::get_time: each field takes up to its
// width of digits and must lie in its range; reading stops at the first mismatch.
std::tm readTimestampFields(QByteArrayView text) {
    struct Field {
        char directive;
        int width;
        int minimum;
        int maximum;
    };
    static constexpr Field fields[] = {
        {'Y', 4, 0, 9999}, {'m', 2, 1, 12}, {'d', 2, 1, 31},
        {'H', 2, 0, 23},   {'M', 2, 0, 59}, {'S', 2, 0, 60},
    };
    static constexpr char pattern[] = "%Y-%m-%dT%H:%M:%SZ";

    std::tm time{};
    qsizetype position = 0;
    for (const char* next = pattern; *next; ++next) {
        if (*next != '%') {
            if (position >= text.size() || text[position] != *next)
                break;
            ++position;
            continue;
        }
        // Skips the '%' and takes its letter; every letter in the pattern has a row in fields, so
        // the search below always finds one.
        const char directive = *++next;
        const Field* field =
            std::find_if(std::begin(fields), std::end(fields),
                         [directive](const Field& f) { return f.directive == directive; });
        int value = 0;
        int digits = 0;
        // Takes digits greedily up to the width: for %m, '07' gives 7, and '7-' gives 7 with the
        // '-' left for the literal.
        while (digits < field->width && position < text.size() && text[position] >= '0' &&
               text[position] <= '9') {
            value = value * 10 + (text[position] - '0');
            ++position;
            ++digits;
        }
        // On any mismatch the fields read so far are kept and the rest stay zero.
        if (digits == 0 || value < field->minimum || value > field->maximum)
            break;
        switch (directive) {
        case 'Y':
            time.tm_year = value - 1900;
            break;
        case 'm':
            time.tm_mon = value - 1;
            break;
        case 'd':
            time.tm_mday = value;
            break;
        case 'H':
            time.tm_hour = value;
            break;
        case 'M':
            time.tm_min = value;
            break;
        case 'S':
            time.tm_sec = value;
            break;
        }
    }
    return time;
}

} // namespace

EmbeddedPayload::EmbeddedPayload(QString file)
    : file(std::move(file)) {}

QString EmbeddedPayload::defaultFile() {
    return platform::startedFilePath();
}

bool EmbeddedPayload::readPayload() {
    // Cleared first, so a failed read never leaves values from an earlier one.
    installerIdValue.reset();
    downloadTimestampValue.reset();
    if (file.isEmpty())
        return false;
    if (!std::filesystem::is_regular_file(
            std::filesystem::path(QFile::encodeName(file).toStdString())))
        return false;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // Mapped where possible: the file is the installer itself, megabytes that are already in
    // memory, and a running executable cannot be cut short under the mapping.
    QByteArray copy;
    QByteArrayView content;
    // An empty file is not mapped; readAll then gives empty content and the marker search fails.
    if (const uchar* mapped = input.size() > 0 ? input.map(0, input.size()) : nullptr) {
        content = QByteArrayView(mapped, input.size());
    } else {
        copy = input.readAll();
        if (input.error() != QFileDevice::NoError)
            return false;
        content = copy;
    }

    const QByteArray marker = payloadMarker();
    const auto markerAt =
        std::search(content.begin(), content.end(),
                    std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
    if (markerAt == content.end())
        return false;
    const auto start = markerAt + marker.size();
    // The encoded text runs to the first zero byte, or to the end of the file when there is none.
    const auto end = std::find(start, content.end(), '\0');
    if (end == start)
        return false;

    if (!document.parse(decodeBase64(QByteArrayView(start, end))))
        return false;
    // Either value may be missing; the read still counts as successful.
    installerIdValue = document.valueAt("fileid/mpid");
    downloadTimestampValue = document.valueAt("fileid/timestamp");
    return true;
}

bool EmbeddedPayload::isInstallerExpired(const QByteArray& timestamp, const QDateTime& now) const {
    // Milliseconds times 10,000 give the 100-nanosecond units isInstallerExpiredAt expects.
    return isInstallerExpiredAt(timestamp, now.toMSecsSinceEpoch() * unitsPerMillisecond);
}

qint64 downloadTimeSeconds(QByteArrayView timestampText) {
    std::tm fields = readTimestampFields(timestampText);
    // timegm reads the fields as UTC; an unread timestamp leaves year 1900, which comes out
    // negative and is returned as -1.
    const time_t seconds = ::timegm(&fields);
    return seconds < 0 ? -1 : qint64(seconds);
}

bool isInstallerExpiredAt(QByteArrayView timestampText, qint64 now) {
    // Four-digit years keep this far from overflow.
    const qint64 deadline = downloadTimeSeconds(timestampText) * unitsPerSecond + validityUnits;
    return now > deadline;
}

} // namespace lumo
