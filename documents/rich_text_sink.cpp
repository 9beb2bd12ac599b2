#include "documents/rich_text_sink.h"

namespace lumo {

// Inlines arrive only after a paragraph was opened; anything else is dropped, as the converter
// drops text before the first paragraph.
void RichTextModel::appendRun(const QString& text, int weight, bool italic) {
    if (paragraphs.empty())
        return;
    RichTextInline run;
    run.text = text;
    run.weight = weight;
    run.italic = italic;
    paragraphs.back().inlines.push_back(std::move(run));
}

void RichTextModel::appendHyperlink(const QString& text, const LinkTarget& target, int weight,
                                    QRgb colour) {
    if (paragraphs.empty())
        return;
    RichTextInline link;
    link.text = text;
    link.weight = weight;
    link.hyperlink = true;
    link.target = target;
    link.colour = colour;
    paragraphs.back().inlines.push_back(std::move(link));
}

} // namespace lumo
