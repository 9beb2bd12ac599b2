#include "documents/html_rich_text.h"

#include "core/xml_document.h"
#include "documents/policy_address.h"
#include "documents/rich_text_sink.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

QRegularExpression compiled(const QString& pattern,
                            QRegularExpression::PatternOptions options = {}) {
    QRegularExpression expression(pattern, options);
    // Compiled now, so that later matches from any thread only read it.
    expression.optimize();
    return expression;
}

struct CleanUpExpressions {
    QRegularExpression lineBreak =
        compiled(u"<\\s*br\\s*/?\\s*>"_s, QRegularExpression::CaseInsensitiveOption);
    QRegularExpression voidElement = compiled(
        u"<\\s*(meta|link|img|hr|input|source|track|area|base|col|embed|param|wbr)(\\s[^>]*?[^/\\s])>"_s,
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpression strayAmpersand =
        compiled(u"&(?!#[0-9]+;|#x[0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]+;)"_s);
    QRegularExpression nonBreakingSpace =
        compiled(u"&nbsp;"_s, QRegularExpression::CaseInsensitiveOption);
};

const CleanUpExpressions& cleanUpExpressions() {
    static const CleanUpExpressions expressions;
    return expressions;
}

struct NormalisationExpressions {
    QRegularExpression whiteSpace = compiled(u"[\\r\\n]{2,}|[ \\t]{2,}|[\\s]{3,}"_s);
    QRegularExpression lineBreak = compiled(u"<[\\s]*(br)[\\s]*/[\\s]*>"_s);
};

const NormalisationExpressions& normalisationExpressions() {
    static const NormalisationExpressions expressions;
    return expressions;
}

// What \s matches in the expressions: ASCII white space only.
bool isPatternSpace(QChar character) {
    const char16_t unit = character.unicode();
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

// Whether the white-space expression of the normalisation can match: each of its alternatives
// needs two white-space characters in a row.
bool hasWhiteSpaceRun(QStringView text) {
    for (qsizetype at = 1; at < text.size(); ++at)
        if (isPatternSpace(text[at]) && isPatternSpace(text[at - 1]))
            return true;
    return false;
}

// The void-element expression applied to the whole text, in linear time. Its lazy middle part
// may cross other "<", so without the expression JIT (QT_ENABLE_REGEXP_JIT=0, or a CPU it does
// not support) a run over the whole text rescans the rest of the text from every candidate:
// 120 KB of "<img a" take seconds. A match always ends at the first ">" after its "<", or at the
// next character when that is a ">" too, so the expression runs only on the stretch up to there,
// and only when one of those ends can close a match.
QString closeVoidElements(const QString& text) {
    const QRegularExpression& voidElement = cleanUpExpressions().voidElement;
    QString result;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'<', from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'>', open);
        if (close < 0)
            break;
        const QChar last = text[close - 1];
        const bool doubled = close + 1 < text.size() && text[close + 1] == u'>';
        from = close + 1;
        if ((isPatternSpace(last) || last == u'/') && !doubled)
            continue;
        const qsizetype end = doubled ? close + 2 : close + 1;
        const QRegularExpressionMatch match =
            voidElement.match(QStringView(text).sliced(open, end - open));
        if (!match.hasMatch())
            continue;
        result += QStringView(text).sliced(copied, open + match.capturedStart() - copied);
        result += u'<' + match.captured(1) + match.captured(2) + u"/>"_s;
        copied = from = open + match.capturedEnd();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

constexpr int italicFontStyle = 2;
constexpr double indentPerLevel = 16 * 0.5;

bool isHeading(const QString& name) {
    return name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'9';
}

bool isTransparentContainer(const QString& name) {
    return name == u"html" || name == u"meta" || name == u"head" || name == u"body" ||
           name == u"ul";
}

// Simple per-character case mapping, as element names are compared.
QString lowerCased(const QString& name) {
    QString lowered = name;
    for (qsizetype at = 0; at < name.size(); ++at) {
        const QChar lower = name[at].toLower();
        if (lower != name[at])
            lowered[at] = lower;
    }
    return lowered;
}

QString listBullet(int level) {
    return level % 2 != 0 ? u"\u2022 "_s : u"\u26AC "_s;
}

// An absolute address, or nothing when `value` is relative or not an address at all.
std::optional<QUrl> absoluteUri(const QString& value) {
    const QUrl uri(value.trimmed(), QUrl::TolerantMode);
    if (!uri.isValid() || uri.isRelative())
        return std::nullopt;
    const QString scheme = uri.scheme();
    if ((scheme == u"http" || scheme == u"https") && uri.host().isEmpty())
        return std::nullopt;
    return uri;
}

// Every appended run can be traced on standard error; off by default, as a document makes
// thousands of them.
bool traceAppends() {
    return !qEnvironmentVariableIsEmpty("LUMO_HTML_TRACE");
}

void writeStandardError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

QString cleanUpHtml(QStringView html) {
    const CleanUpExpressions& expressions = cleanUpExpressions();
    QString text = html.toString();
    text.replace(expressions.lineBreak, u"\n"_s);
    text = closeVoidElements(text);
    text.replace(expressions.strayAmpersand, u"&amp;"_s);
    text.replace(expressions.nonBreakingSpace, u"&#160;"_s);
    return text;
}

struct HtmlRichTextConverter::NodeInfo {
    explicit NodeInfo(const XmlNode& node)
        : name(lowerCased(node.name))
        , node(node) {
        if (name == u"em")
            fontStyle = italicFontStyle;
        if (isHeading(name) || name == u"strong" || name == u"b")
            fontWeight = semiBoldFontWeight;
    }

    // The node's text with runs of white space collapsed to one blank and written line-break
    // tags turned into line feeds; computed once.
    const QString& normalizedText() {
        if (text.isEmpty()) {
            const NormalisationExpressions& expressions = normalisationExpressions();
            text = node.innerText();
            // Most texts match neither expression; skipping them saves a fifth of a conversion.
            if (hasWhiteSpaceRun(text))
                text.replace(expressions.whiteSpace, u" "_s);
            if (text.contains(u'<'))
                text.replace(expressions.lineBreak, u"\n"_s);
        }
        return text;
    }

    // The address an anchor leads to: its "href", else its own text; a value that is no
    // absolute address is taken as relative to `relativeBase` (as "#section" is).
    std::optional<QUrl> linkUri(const QString& relativeBase) {
        if (name != u"a")
            return std::nullopt;
        QString value;
        for (const XmlAttribute& attribute : node.attributes) {
            if (attribute.name == u"href") {
                value = attribute.value;
                break;
            }
        }
        if (value.isEmpty())
            value = normalizedText();
        if (std::optional<QUrl> uri = absoluteUri(value))
            return uri;
        return absoluteUri(relativeBase + value);
    }

    QString name;
    int fontStyle = 0;
    quint16 fontWeight = normalFontWeight;
    const XmlNode& node;
    QString text;
};

HtmlRichTextConverter::HtmlRichTextConverter(RichTextSink& blocks, QStringView html,
                                             int localeIndex)
    : blocks(blocks)
    , document(std::make_unique<XmlDocument>())
    , relativeBase(policyUrl(localeIndex)) {
    XmlError error;
    bool loaded = false;
    if (html.size() > maxHtmlLength) {
        error.message = u"The document is longer than %1 characters."_s.arg(maxHtmlLength);
        error.code = int(QXmlStreamReader::CustomError); // as the parser's own limits report
    } else {
        loaded = document->loadXml(cleanUpHtml(html), &error);
    }
    if (!loaded)
        writeStandardError(u"Error while loading html: "_s + error.message + u", code: "_s +
                           QString::number(qint32(error.code)) + u'\n');
}

HtmlRichTextConverter::~HtmlRichTextConverter() = default;

bool HtmlRichTextConverter::convert() {
    const XmlNode& root = document->documentNode();
    if (root.children.empty())
        return false;
    blocks.clear();
    paragraphOpen = false;
    paragraphHasInlines = false;
    walkChildren(root, 0);
    blocks.finish();
    return true;
}

// Recursion depth is bounded by XmlDocument::maxElementDepth.
void HtmlRichTextConverter::walkChildren(const XmlNode& node, int level) {
    for (const std::unique_ptr<XmlNode>& childNode : node.children) {
        const XmlNode& child = *childNode;
        if (child.type == XmlNodeType::Text) {
            NodeInfo info(child);
            appendText(info, level);
            continue;
        }
        if (child.type != XmlNodeType::Element)
            continue;
        NodeInfo info(child);
        if (isTransparentContainer(info.name)) {
            walkChildren(child, level);
        } else if (child.children.empty()) {
            continue;
        } else if (info.name == u"li" || info.name == u"p" || isHeading(info.name)) {
            const int paragraphLevel = info.name == u"li" ? level + 1 : level;
            openParagraph(paragraphLevel);
            walkChildren(child, paragraphLevel);
        } else if (info.name == u"a") {
            appendHyperlink(info);
        } else {
            walkChildren(child, level);
        }
    }
}

void HtmlRichTextConverter::openParagraph(int level) {
    blocks.openParagraph(level * indentPerLevel);
    paragraphOpen = true;
    paragraphHasInlines = false;
}

void HtmlRichTextConverter::appendHyperlink(NodeInfo& info) {
    // With no paragraph to hold it the link is dropped, as text is.
    if (!paragraphOpen)
        return;
    LinkTarget target;
    if (const std::optional<QUrl> uri = info.linkUri(relativeBase)) {
        const QString scheme = uri->scheme();
        // Only web pages and mail addresses are opened: another scheme could start any handler
        // on the machine, and the document comes from outside.
        if (scheme == u"mailto")
            target = {*uri, true};
        else if (scheme == u"http" || scheme == u"https")
            target = {*uri, false};
    }
    blocks.appendHyperlink(info.normalizedText(), target, semiBoldFontWeight, linkColor);
    paragraphHasInlines = true;
}

void HtmlRichTextConverter::appendText(NodeInfo& info, int level) {
    QString text = info.normalizedText();
    if (text.isEmpty())
        return;
    const XmlNode& parentNode = *info.node.parent;
    const NodeInfo parent(parentNode);
    info.fontStyle = parent.fontStyle;
    info.fontWeight = parent.fontWeight;
    if (paragraphOpen && !paragraphHasInlines) {
        if (parent.name == u"li" ||
            (parentNode.parent && lowerCased(parentNode.parent->name) == u"li"))
            text.prepend(listBullet(level));
        info.text = text;
    }
    appendRun(info);
}

void HtmlRichTextConverter::appendRun(NodeInfo& info) {
    if (!paragraphOpen)
        return;
    const QString& text = info.normalizedText();
    if (traceAppends())
        writeStandardError(u"Appending: "_s + text);
    blocks.appendRun(text, info.fontWeight, info.fontStyle != 0);
    paragraphHasInlines = true;
}

bool renderHtml(RichTextSink& sink, QStringView html, int localeIndex) {
    sink.clear();
    HtmlRichTextConverter converter(sink, html, localeIndex);
    return converter.convert();
}

} // namespace lumo
