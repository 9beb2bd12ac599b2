#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace lumo {

// What a signed repository document carries besides its content: a publication number that
// grows with every publication (an older one is a replay) and the moment it stops being valid
// (so a mirror cannot keep serving a frozen snapshot).
struct DocumentValidity {
    qint64 version = 0;
    QDateTime expires; // UTC
};

// The "version" and "expires" members; raises JsonError when either is missing or malformed.
DocumentValidity parseDocumentValidity(const QJsonObject& document);
void writeDocumentValidity(QJsonObject& document, const DocumentValidity& validity);

// "YYYY-MM-DDTHH:MM:SSZ"; nothing else is read as a time.
QString formatUtcTime(const QDateTime& time);
QDateTime parseUtcTime(const QString& text);

// A whole, non-negative number of bytes; raises JsonError otherwise.
qint64 sizeMember(const QJsonObject& object, const QString& key);
// 64 lower-case hexadecimal digits; raises JsonError otherwise.
QString sha256Member(const QJsonObject& object, const QString& key);

} // namespace lumo
