/*
 * Wraps QJsonDocument with strict, throwing accessors. parseJsonObject accepts only a top-level
 * object, and every typed reader goes through member(), which requires the key to exist and hold
 * exactly the requested JSON type. Every failure becomes a JsonError whose message names the key
 * and the types involved, so a caller can catch one exception type around a whole block of reads.
 */
#include "core/json.h"

#include "core/qstring_format.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <fmt/format.h>

namespace lumo {

namespace {

const char* typeName(QJsonValue::Type type) {
    switch (type) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "boolean";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::String:
        return "string";
    case QJsonValue::Array:
        return "array";
    case QJsonValue::Object:
        return "object";
    case QJsonValue::Undefined:
        break;
    }
    // Undefined and any value not listed above share this name.
    return "undefined";
}

// A single lookup serves both checks. For example, "language": 5 read as a string throws 'JSON
// member "language" is a number, expected a string'.
QJsonValue member(const QJsonObject& object, const QString& key, QJsonValue::Type expected) {
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw JsonError(fmt::format("JSON member \"{}\" is missing", key));
    const QJsonValue value = found.value();
    if (value.type() != expected)
        throw JsonError(fmt::format("JSON member \"{}\" is a {}, expected a {}", key,
                                    typeName(value.type()), typeName(expected)));
    return value;
}

} // namespace

QJsonObject parseJsonObject(const QByteArray& utf8) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // The offset is QJsonParseError's position of the failure within the byte array, so the
    // message points at the bad spot.
    if (error.error != QJsonParseError::NoError)
        throw JsonError(
            fmt::format("invalid JSON at offset {}: {}", error.offset, error.errorString()));
    // Valid JSON that is not an object, such as "[1]" or "true", is rejected here rather than
    // becoming an empty object.
    if (!document.isObject())
        throw JsonError("JSON document is not an object");
    return document.object();
}

QString stringMember(const QJsonObject& object, const QString& key) {
    return member(object, key, QJsonValue::String).toString();
}

bool boolMember(const QJsonObject& object, const QString& key) {
    return member(object, key, QJsonValue::Bool).toBool();
}

double numberMember(const QJsonObject& object, const QString& key) {
    return member(object, key, QJsonValue::Double).toDouble();
}

QJsonObject objectMember(const QJsonObject& object, const QString& key) {
    return member(object, key, QJsonValue::Object).toObject();
}

QJsonArray arrayMember(const QJsonObject& object, const QString& key) {
    return member(object, key, QJsonValue::Array).toArray();
}

QStringList stringArrayMember(const QJsonObject& object, const QString& key) {
    QStringList texts;
    // The first non-string element throws, and no partial list is returned; for example ["a", 2]
    // fails on the 2.
    for (const QJsonValue& value : arrayMember(object, key)) {
        if (!value.isString())
            throw JsonError(fmt::format("JSON member \"{}\" holds a value that is not text", key));
        texts.append(value.toString());
    }
    return texts;
}

} // namespace lumo
