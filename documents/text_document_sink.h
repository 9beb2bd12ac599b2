#pragma once

#include "documents/rich_text_sink.h"

#include <QTextCursor>

class QTextDocument;

namespace lumo {

// Builds the document of a read-only text browser. Hyperlinks with a URI become anchors whose
// href is that URI; a mailto anchor is opened by the viewer through the desktop services, which
// leaves the choice of application to the desktop.
class TextDocumentSink final : public RichTextSink {
public:
    // The document must outlive the sink. Its undo history is switched off: nobody edits it.
    // With a `lineHeight` (pixels) every line of every paragraph is that high; 0 keeps the
    // font's own line spacing.
    explicit TextDocumentSink(QTextDocument& document, double lineHeight = 0);
    ~TextDocumentSink() override;
    TextDocumentSink(const TextDocumentSink&) = delete;
    TextDocumentSink& operator=(const TextDocumentSink&) = delete;

    void clear() override;
    int blockCount() const override { return paragraphs; }
    void openParagraph(double indent) override;
    void appendRun(const QString& text, int weight, bool italic) override;
    void appendHyperlink(const QString& text, const LinkTarget& target, int weight,
                         QRgb colour) override;
    void finish() override;

private:
    void startEditing();

    QTextDocument& document;
    QTextCursor cursor;
    double lineHeight = 0;
    int paragraphs = 0;
    bool editing = false;
};

} // namespace lumo
