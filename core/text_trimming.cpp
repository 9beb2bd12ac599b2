/*
 * Strips white space and NUL characters from both ends by moving two indices inward, then slicing
 * once.
 */
#include "core/text_trimming.h"

namespace lumo {

namespace {

bool isBlankOrNul(QChar character) {
    return character.isSpace() || character.isNull();
}

} // namespace

QString trimmedOfBlanksAndNuls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrNul(text[begin]))
        ++begin;
    // Stopping at begin makes an all-blank text give an empty string.
    while (end > begin && isBlankOrNul(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace lumo
