#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

namespace lumo {

// A document that is not the expected JSON, or a member that is missing or of the wrong type.
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& message)
        : std::runtime_error(message) {}
};

// Parses UTF-8 JSON whose top level must be an object.
QJsonObject parseJsonObject(const QByteArray& utf8);

// Typed member reads that throw JsonError, naming the key, when the member is absent or has
// another JSON type. Nothing is converted: the number 1 is not a boolean, "1" is not a number.
QString stringMember(const QJsonObject& object, const QString& key);
bool boolMember(const QJsonObject& object, const QString& key);
double numberMember(const QJsonObject& object, const QString& key);
QJsonObject objectMember(const QJsonObject& object, const QString& key);
QJsonArray arrayMember(const QJsonObject& object, const QString& key);
// An array whose every element is a string.
QStringList stringArrayMember(const QJsonObject& object, const QString& key);

} // namespace lumo
