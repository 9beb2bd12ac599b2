/*
 * Splits the agreement markup into styled pieces. appendPiece is the only path for plain, bold and
 * grey text, so empty runs vanish and neighbours of one style merge. Links are pushed directly, so
 * they stay apart and survive even when empty. parseLinkedText chains links by handing each
 * returned ">>" index back to appendLinkedText. parseShareDataText scans one character at a time
 * and flushes the current run before each link or tag, so that run keeps the style it had.
 */
#include "documents/link_markup.h"

#include <array>

namespace lumo {

namespace {

constexpr QStringView linkOpen = u"<<";
constexpr QStringView linkClose = u">>";

void appendPiece(TextPieces& pieces, PieceKind kind, QStringView text) {
    if (text.isEmpty())
        return;
    // Neighbours of one style read as one run; links always stay apart.
    if (kind != PieceKind::link && !pieces.empty() && pieces.back().kind == kind) {
        pieces.back().text += text;
        return;
    }
    pieces.push_back({kind, text.toString()});
}

} // namespace

std::optional<qsizetype> appendLinkedText(TextPieces& pieces, QStringView text, qsizetype start) {
    if (start < 0)
        return std::nullopt;
    // start is the index of the previous ">>", so its two characters are skipped: for "a<<b>>c"
    // the first call answers 4 and the next one searches from 6.
    const qsizetype from = start == 0 ? 0 : start + linkClose.size();
    if (from > text.size())
        return std::nullopt;
    const qsizetype open = text.indexOf(linkOpen, from);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(linkClose, open + linkOpen.size());
    if (close < 0)
        return std::nullopt;
    appendPiece(pieces, PieceKind::plain, text.mid(from, open - from));
    const qsizetype linkStart = open + linkOpen.size();
    // Pushed directly, so an empty "<<>>" still yields a link piece.
    pieces.push_back({PieceKind::link, text.mid(linkStart, close - linkStart).toString()});
    return close;
}

TextPieces parseLinkedText(QStringView text, int maxLinks) {
    TextPieces pieces;
    qsizetype rest = 0;
    for (int links = 0; links < maxLinks; ++links) {
        const std::optional<qsizetype> end = appendLinkedText(pieces, text, links == 0 ? 0 : rest);
        if (!end)
            break;
        rest = *end;
    }
    // A failing call appends nothing, so a non-empty list means at least one link was taken, and
    // rest moves past its ">>"; with none, the whole text stays plain.
    if (!pieces.empty())
        rest += linkClose.size();
    appendPiece(pieces, PieceKind::plain, text.mid(rest));
    return pieces;
}

TextPieces parseShareDataText(QStringView text) {
    struct Tag {
        QStringView marker;
        bool* state;
        bool value;
    };
    bool bold = false;
    bool span = false;
    const std::array tags = {Tag{u"<b>", &bold, true}, Tag{u"</b>", &bold, false},
                             Tag{u"<span>", &span, true}, Tag{u"</span>", &span, false}};

    TextPieces pieces;
    qsizetype runStart = 0;
    qsizetype position = 0;
    const auto endRun = [&](qsizetype end) {
        // Bold wins over span when both are open.
        const PieceKind kind = bold ? PieceKind::bold : span ? PieceKind::span : PieceKind::plain;
        appendPiece(pieces, kind, text.mid(runStart, end - runStart));
    };
    while (position < text.size()) {
        const QStringView remaining = text.mid(position);
        if (remaining.startsWith(linkOpen)) {
            const qsizetype close = text.indexOf(linkClose, position + linkOpen.size());
            if (close >= 0) {
                // A "<<" with no later ">>" skips this branch and, unless a tag starts there,
                // stays in the run as text.
                endRun(position);
                const qsizetype linkStart = position + linkOpen.size();
                pieces.push_back(
                    {PieceKind::link, text.mid(linkStart, close - linkStart).toString()});
                position = runStart = close + linkClose.size();
                continue;
            }
        }
        bool isTag = false;
        for (const Tag& tag : tags) {
            if (!remaining.startsWith(tag.marker))
                continue;
            // The run so far is flushed with the old style before the tag changes it; a closing
            // tag with nothing open only sets false, and its marker is dropped.
            endRun(position);
            *tag.state = tag.value;
            position = runStart = position + tag.marker.size();
            isTag = true;
            break;
        }
        if (!isTag)
            ++position;
    }
    // Flushes the last run, which an unclosed tag styles to the end.
    endRun(position);
    return pieces;
}

QString plainText(const TextPieces& pieces) {
    QString result;
    for (const TextPiece& piece : pieces)
        result += piece.text;
    return result;
}

} // namespace lumo
