/*
 * Decodes base64 through a 256-entry table, built at compile time, that maps both alphabets to
 * six-bit values and every other byte to -1. It walks groups of four characters and emits one byte
 * from the first two, then one more for each later character that is present and not padding.
 */
#include "core/base64.h"

#include <array>

namespace lumo {

namespace {

constexpr signed char invalid = -1;

constexpr std::array<signed char, 256> makeValues() {
    std::array<signed char, 256> values{};
    values.fill(invalid);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    // The URL-safe '-' and '_' share the values of '+' and '/'.
    values['+'] = values['-'] = 62;
    values['/'] = values['_'] = 63;
    return values;
}

constexpr std::array<signed char, 256> characterValues = makeValues();

unsigned valueOf(char character) {
    const signed char value = characterValues[static_cast<unsigned char>(character)];
    if (value == invalid)
        throw Base64Error();
    return static_cast<unsigned>(value);
}

bool isPadding(char character) {
    return character == '=' || character == '.';
}

} // namespace

QByteArray decodeBase64(QByteArrayView text) {
    QByteArray bytes;
    const qsizetype length = text.size();
    if (length == 0)
        return bytes;
    // Three bytes per full group, plus two for a trailing partial group.
    bytes.reserve(length / 4 * 3 + 2);
    for (qsizetype position = 0; position < length; position += 4) {
        // A single character carries six bits, too few for a byte.
        if (position + 1 >= length)
            throw std::out_of_range("Base64 input ends with a single character in its last group.");
        const unsigned c0 = valueOf(text[position]);
        const unsigned c1 = valueOf(text[position + 1]);
        // For example, "QQ" gives c0 = c1 = 16, so (16 << 2) | (16 >> 4) = 65, the byte 'A'.
        bytes.append(static_cast<char>((c0 << 2) | ((c1 & 0x30) >> 4)));
        if (position + 2 >= length || isPadding(text[position + 2]))
            continue;
        const unsigned c2 = valueOf(text[position + 2]);
        bytes.append(static_cast<char>(((c1 & 0x0F) << 4) | ((c2 & 0x3C) >> 2)));
        if (position + 3 >= length || isPadding(text[position + 3]))
            continue;
        const unsigned c3 = valueOf(text[position + 3]);
        bytes.append(static_cast<char>(((c2 & 0x03) << 6) | c3));
    }
    return bytes;
}

} // namespace lumo
