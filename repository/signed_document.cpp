/*
 * Reads and writes a signed document's version and expiry, along with the checked member types its
 * parsers share. wholeNumberMember accepts only whole numbers from 0 to 2^53. Times are read and
 * written in one fixed UTC format, and any text that does not match it is rejected.
 */
#include "repository/signed_document.h"

#include "core/json.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace lumo {

namespace {

// Beyond 2^53 a JSON number no longer holds every whole value.
constexpr double largestWholeNumber = 9007199254740992.0;

qint64 wholeNumberMember(const QJsonObject& object, const QString& key) {
    const double value = numberMember(object, key);
    // The negated range test also rejects NaN, since every comparison with NaN is false, and it
    // keeps the cast from overflowing. The second test rejects fractions: 2.5 casts to 2, and 2.0
    // is not 2.5.
    if (!(value >= 0 && value <= largestWholeNumber) ||
        value != static_cast<double>(static_cast<qint64>(value)))
        throw JsonError("\"" + key.toStdString() + "\" is not a whole number of at least 0");
    return static_cast<qint64>(value);
}

} // namespace

DocumentValidity parseDocumentValidity(const QJsonObject& document) {
    DocumentValidity validity;
    validity.version = wholeNumberMember(document, QStringLiteral("version"));
    validity.expires = parseUtcTime(stringMember(document, QStringLiteral("expires")));
    if (!validity.expires.isValid())
        throw JsonError("\"expires\" is not a time such as 2030-01-31T12:00:00Z");
    return validity;
}

void writeDocumentValidity(QJsonObject& document, const DocumentValidity& validity) {
    // Stored as a double, which is exact for every version up to 2^53, the most that parsing
    // accepts.
    document.insert(QStringLiteral("version"), static_cast<double>(validity.version));
    document.insert(QStringLiteral("expires"), formatUtcTime(validity.expires));
}

QString formatUtcTime(const QDateTime& time) {
    // Converts to UTC first, so a local time is written as its UTC moment with a literal Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime parseUtcTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    // The pattern only checks digits, so QDate and QTime reject values such as 2023-02-30 or hour
    // 25.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

qint64 sizeMember(const QJsonObject& object, const QString& key) {
    return wholeNumberMember(object, key);
}

QString sha256Member(const QJsonObject& object, const QString& key) {
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    const QString value = stringMember(object, key);
    if (!digest.match(value).hasMatch())
        throw JsonError("\"" + key.toStdString() + "\" is not a lower-case SHA-256");
    return value;
}

} // namespace lumo
