/*
 * Builds a small XML payload naming an installer id and a download time, and appends it to a copy
 * of an installer. payloadDocument checks and escapes the values. stampInstaller calls it first,
 * so bad input never touches a file; it then reads the installer whole and refuses one that
 * already holds the marker. The output is written through QSaveFile as installer bytes, marker,
 * Base64 document and a zero byte, and finally gets the installer's permissions.
 */
#include "tools/lumo-repo/installer_stamp.h"

#include "core/payload_marker.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

// The character ranges of XML 1.0. C0 controls other than tab, line feed and carriage return are
// excluded, as are surrogates and U+FFFE and U+FFFF.
bool isXmlCharacter(char32_t character) {
    return character == u'\t' || character == u'\n' || character == u'\r' ||
           (character >= 0x20 && character <= 0xD7FF) ||
           (character >= 0xE000 && character <= 0xFFFD) ||
           (character >= 0x10000 && character <= 0x10FFFF);
}

std::optional<QString> escaped(const QString& value, const QString& option, QString* error) {
    QString text;
    text.reserve(value.size());
    // Iterating UCS-4 code points checks a surrogate pair as one character, so U+1F600 is tested
    // as 0x1F600.
    for (const char32_t character : value.toUcs4()) {
        if (!isXmlCharacter(character)) {
            *error = u"%1 holds a character an XML document cannot carry"_s.arg(option);
            return std::nullopt;
        }
        // Only &, <, > and carriage return are replaced. The values land in element text, never in
        // attributes, so quotes can stay as they are.
        switch (character) {
        case u'&':
            text += u"&amp;"_s;
            break;
        case u'<':
            text += u"&lt;"_s;
            break;
        case u'>':
            text += u"&gt;"_s;
            break;
        case u'\r': // a parser would read a bare one as a line feed
            text += u"&#13;"_s;
            break;
        default:
            text += QString::fromUcs4(&character, 1);
        }
    }
    return text;
}

bool isUtcTimestamp(const QString& text) {
    static const QRegularExpression form(
        u"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"_s);
    // The pattern fixes the shape, and QDateTime then rejects impossible values such as month 13
    // or hour 25.
    return form.match(text).hasMatch() && QDateTime::fromString(text, Qt::ISODate).isValid();
}

} // namespace

std::optional<QByteArray> payloadDocument(const StampRequest& request, QString* error) {
    QString document = u"<fileid>"_s;
    if (request.installerId) {
        const std::optional<QString> id = escaped(*request.installerId, u"--mpid"_s, error);
        if (!id)
            return std::nullopt;
        document += u"<mpid>"_s + *id + u"</mpid>"_s;
    }
    if (request.downloadTimestamp) {
        if (!isUtcTimestamp(*request.downloadTimestamp)) {
            *error = u"--timestamp needs a UTC time such as 2024-05-01T10:00:00Z, not %1"_s.arg(
                *request.downloadTimestamp);
            return std::nullopt;
        }
        // Inserted without escaping: the pattern already limits it to digits, '-', ':', 'T' and
        // 'Z'.
        document += u"<timestamp>"_s + *request.downloadTimestamp + u"</timestamp>"_s;
    }
    document += u"</fileid>"_s;
    return document.toUtf8();
}

bool stampInstaller(const StampRequest& request, QString* error) {
    const std::optional<QByteArray> document = payloadDocument(request, error);
    if (!document)
        return false;
    if (!QFileInfo(request.installer).isFile()) {
        *error = u"%1 is not a file"_s.arg(request.installer);
        return false;
    }
    QFile installer(request.installer);
    if (!installer.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1: %2"_s.arg(request.installer, installer.errorString());
        return false;
    }
    const QByteArray content = installer.readAll();
    if (installer.error() != QFileDevice::NoError) {
        *error = u"cannot read %1: %2"_s.arg(request.installer, installer.errorString());
        return false;
    }
    const QByteArray marker = payloadMarker();
    // Searches the whole installer for the marker, not only its end.
    if (content.contains(marker)) {
        *error = u"%1 already carries a payload"_s.arg(request.installer);
        return false;
    }

    QSaveFile output(request.output);
    if (!output.open(QIODevice::WriteOnly)) {
        *error = u"cannot write %1: %2"_s.arg(request.output, output.errorString());
        return false;
    }
    output.write(content);
    output.write(marker);
    output.write(document->toBase64());
    output.write(QByteArray(1, '\0'));
    if (!output.commit()) {
        *error = u"cannot write %1: %2"_s.arg(request.output, output.errorString());
        return false;
    }
    // Runs after commit, so if it fails the output file is already written with default
    // permissions.
    if (!QFile::setPermissions(request.output, installer.permissions())) {
        *error = u"cannot set the permissions of %1"_s.arg(request.output);
        return false;
    }
    return true;
}

} // namespace lumo
