#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <stdexcept>

namespace lumo {

class Base64Error : public std::runtime_error {
public:
    Base64Error()
        : std::runtime_error("Input is not valid base64-encoded data.") {}
};

// Decodes the standard and the URL-safe alphabet at once. "=" and "." both pad, and padding may
// be left out; what follows a padding character within its group of four is ignored. White
// space, line ends included, is an error. Throws Base64Error for a character outside both
// alphabets and std::out_of_range when the text ends with a group of a single character.
QByteArray decodeBase64(QByteArrayView text);

} // namespace lumo
