#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace lumo {

// The small markup of the agreement texts: "<<" and ">>" around a link, "<b>" and "</b>" around
// bold words, "<span>" and "</span>" around a greyed phrase. The parsers below turn a text into
// pieces that the window renders; they never read outside the text, whatever its shape.

enum class PieceKind {
    plain, // the text block's own colour
    bold,  // weight 700
    span,  // grey
    link,
};

struct TextPiece {
    PieceKind kind = PieceKind::plain;
    QString text;

    bool operator==(const TextPiece&) const = default;
};

using TextPieces = std::vector<TextPiece>;

// Appends the plain text from `start` up to the next "<<" and a link for the text between that
// "<<" and the next ">>"; answers the index of that ">>". A `start` other than 0 is the end of
// the previous link, so the search begins two characters after it. Nothing is appended and
// nothing is answered when no complete "<<...>>" follows. Empty plain text is left out.
std::optional<qsizetype> appendLinkedText(TextPieces& pieces, QStringView text, qsizetype start);

// At most `maxLinks` links taken one after the other by appendLinkedText, then the rest of the
// text as plain text (nothing when it is empty). Any further markers stay as they are.
TextPieces parseLinkedText(QStringView text, int maxLinks);

// The data-sharing text: plain, bold and grey runs and the links, in text order, whether the
// link follows the greyed phrase or sits inside it. Tags that open or close nothing are dropped;
// an unclosed "<b>" or "<span>" lasts to the end; a "<<" without its ">>" and a lone ">>" are
// shown as written. Inside a link only the link counts.
TextPieces parseShareDataText(QStringView text);

// The words of the pieces without any styling, for assistive tools.
QString plainText(const TextPieces& pieces);

} // namespace lumo
