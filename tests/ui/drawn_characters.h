#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <vector>

namespace lumo::ui::test {

// A character of a laid-out text and what Qt drew it with.
struct DrawnCharacter {
    char32_t character = 0;
    // The face whose glyphs stand for it; empty when it took none (a space at a line break).
    QString family;
    // Drawn as the missing-glyph box (glyph 0 of the face).
    bool missing = false;
};

// Every character of `text`, which `layout` has made its lines of, in order. (The layout of a
// document's block does not hold the block's text.)
inline std::vector<DrawnCharacter> drawnCharacters(const QTextLayout& layout, const QString& text) {
    std::vector<DrawnCharacter> drawn;
    for (int at = 0; at < text.size();) {
        const int length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        DrawnCharacter character;
        character.character = QStringView(text).mid(at, length).toUcs4().value(0);
        for (const QGlyphRun& run : layout.glyphRuns(at, length)) {
            character.family = run.rawFont().familyName();
            for (const quint32 index : run.glyphIndexes())
                character.missing = character.missing || index == 0;
        }
        drawn.push_back(character);
        at += length;
    }
    return drawn;
}

// Lays `text` out in `font` as a label does and tells what each character is drawn with.
inline std::vector<DrawnCharacter> drawnCharacters(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    return drawnCharacters(layout, text);
}

// The characters of `text` that `font` leaves as missing-glyph boxes.
inline QString missingGlyphs(const QString& text, const QFont& font) {
    QString missing;
    for (const DrawnCharacter& drawn : drawnCharacters(text, font))
        if (drawn.missing)
            missing += QString::fromUcs4(&drawn.character, 1);
    return missing;
}

} // namespace lumo::ui::test
