#pragma once

#include <QString>
#include <QStringView>
#include <memory>

namespace lumo {

class RichTextSink;
class XmlDocument;
struct XmlNode;

// Makes typical HTML acceptable to the XML parser: line-break tags without attributes become
// line feeds, void elements with attributes are closed, stray ampersands are escaped and
// "&nbsp;" (any case) becomes a numeric reference.
QString cleanUpHtml(QStringView html);

// Turns an HTML document into paragraphs of runs and hyperlinks. Headings, "p" and "li" open
// paragraphs ("li" one list level deeper, its first text behind a bullet), "strong", "b" and
// headings make their own text semibold, "em" italic, "a" becomes a hyperlink; other elements are
// descended into or dropped. A link that is no absolute address is taken as relative to the
// policy of `localeIndex`, a value the caller reads on its own thread: the conversion may run on
// any thread and reads no UI state. One converter serves one conversion.
class HtmlRichTextConverter {
public:
    // Longer documents are refused. The documents shown are a licence and a policy, some
    // hundred kilobytes; at this length the worst markup already costs a text document about
    // 160 MB and more than a second of the UI thread.
    static constexpr qsizetype maxHtmlLength = 2 * 1024 * 1024;

    // Cleans up and loads `html`. A document that does not load is reported on standard error
    // and converts to nothing.
    HtmlRichTextConverter(RichTextSink& blocks, QStringView html, int localeIndex);
    ~HtmlRichTextConverter();
    HtmlRichTextConverter(const HtmlRichTextConverter&) = delete;
    HtmlRichTextConverter& operator=(const HtmlRichTextConverter&) = delete;

    // False, leaving the sink untouched, when the document did not load; otherwise clears the
    // sink, appends the document's paragraphs and gives true.
    bool convert();

private:
    struct NodeInfo;

    void walkChildren(const XmlNode& node, int level);
    void openParagraph(int level);
    void appendHyperlink(NodeInfo& info);
    void appendText(NodeInfo& info, int level);
    void appendRun(NodeInfo& info);

    RichTextSink& blocks;
    std::unique_ptr<XmlDocument> document;
    // The policy address relative links resolve against.
    QString relativeBase;
    // Whether a paragraph has been opened, and whether the last one opened holds an inline.
    bool paragraphOpen = false;
    bool paragraphHasInlines = false;
};

// Clears `sink` and converts `html` into it, relative links resolved against the policy of
// `localeIndex`; the sink's blockCount() then tells whether anything was produced.
bool renderHtml(RichTextSink& sink, QStringView html, int localeIndex);

} // namespace lumo
