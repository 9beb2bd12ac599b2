#include "documents/text_document_sink.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

namespace lumo {

namespace {

// A line feed inside a run breaks the line but stays in its paragraph; the document would
// start a new block for it.
QString documentText(const QString& text) {
    QString result = text;
    for (QChar& character : result)
        if (character == u'\n' || character == u'\r')
            character = QChar::LineSeparator;
    return result;
}

} // namespace

TextDocumentSink::TextDocumentSink(QTextDocument& document, double lineHeight)
    : document(document)
    , cursor(&document)
    , lineHeight(lineHeight) {
    document.setUndoRedoEnabled(false);
    cursor.movePosition(QTextCursor::End);
}

TextDocumentSink::~TextDocumentSink() {
    finish();
}

void TextDocumentSink::clear() {
    finish();
    document.clear();
    cursor = QTextCursor(&document);
    paragraphs = 0;
}

// Each change outside an edit block lays out its paragraph again: a long paragraph built run
// by run took time growing with the square of its length.
void TextDocumentSink::startEditing() {
    if (editing)
        return;
    cursor.beginEditBlock();
    editing = true;
}

void TextDocumentSink::finish() {
    if (!editing)
        return;
    cursor.endEditBlock();
    editing = false;
}

void TextDocumentSink::openParagraph(double indent) {
    startEditing();
    QTextBlockFormat format;
    format.setTextIndent(indent);
    if (lineHeight > 0)
        format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    // An empty document already holds one block: the first paragraph takes it.
    if (paragraphs == 0 && document.isEmpty())
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format, QTextCharFormat());
    ++paragraphs;
}

void TextDocumentSink::appendRun(const QString& text, int weight, bool italic) {
    startEditing();
    QTextCharFormat format;
    format.setFontWeight(weight);
    format.setFontItalic(italic);
    cursor.insertText(documentText(text), format);
}

void TextDocumentSink::appendHyperlink(const QString& text, const LinkTarget& target, int weight,
                                       QRgb colour) {
    startEditing();
    QTextCharFormat format;
    format.setFontWeight(weight);
    format.setForeground(QColor::fromRgba(colour));
    format.setFontUnderline(false);
    if (!target.uri.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(target.uri.toString(QUrl::FullyEncoded));
    }
    cursor.insertText(documentText(text), format);
}

} // namespace lumo
