/*
 * Parses XML text with QXmlStreamReader into a tree of owned XmlNode objects, refusing documents
 * that nest too deep, hold too much text or have entities that could expand too far. loadXml
 * builds into a fresh document node and moves it into root only on success. PayloadTreeBuilder
 * then turns that tree into PayloadNode maps keyed by child name, appending the UTF-8 of every
 * text and CDATA node to one shared byte array in document order, so each element's inner text is
 * a contiguous stretch of it. PayloadDocument::valueAt gives nothing until parse has succeeded.
 */
#include "core/xml_document.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <set>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

std::unique_ptr<XmlNode> makeNode(XmlNodeType type, QString name, QString value = {}) {
    auto node = std::make_unique<XmlNode>();
    node->type = type;
    node->name = std::move(name);
    node->value = std::move(value);
    return node;
}

std::unique_ptr<XmlNode> makeDocumentNode() {
    return makeNode(XmlNodeType::Document, u"#document"_s);
}

bool holdsText(XmlNodeType type) {
    return type == XmlNodeType::Text || type == XmlNodeType::CDataSection;
}

bool hasDescendantText(XmlNodeType type) {
    return type == XmlNodeType::Element || type == XmlNodeType::Document;
}

// Recursion depth is bounded by XmlDocument::maxElementDepth.
void appendTextOf(const XmlNode& node, QString& text) {
    // Comments, processing instructions and document types add nothing to the text.
    for (const std::unique_ptr<XmlNode>& child : node.children) {
        if (holdsText(child->type))
            text += child->value;
        else if (hasDescendantText(child->type))
            appendTextOf(*child, text);
    }
}

// The parent pointer is set before the move; the returned reference stays valid because the node
// lives behind its unique_ptr.
XmlNode& appendChild(XmlNode& parent, std::unique_ptr<XmlNode> child) {
    child->parent = &parent;
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

// The most characters one reference to any of the declared entities can expand to, nested
// references included; `cap` when more, when the entities refer to each other in a cycle, or
// when they nest deeper than any sound document does.
qsizetype largestExpansion(const QXmlStreamEntityDeclarations& declarations, qsizetype cap) {
    constexpr int maxNesting = 64;
    // The views point into the declarations, which the caller's reference keeps alive for the
    // whole call.
    std::map<QStringView, QStringView> values;
    for (const QXmlStreamEntityDeclaration& declaration : declarations)
        values.emplace(declaration.name(), declaration.value());
    std::map<QStringView, qsizetype> known;
    std::set<QStringView> expanding;
    // Results are memoized in known; expanding holds the names on the current path, so a name met
    // again while it is still being expanded is a cycle.
    const auto expansion = [&](const auto& self, QStringView name, int nesting) -> qsizetype {
        if (const auto found = known.find(name); found != known.end())
            return found->second;
        if (nesting > maxNesting || !expanding.insert(name).second)
            return cap;
        const QStringView value = values.at(name);
        qsizetype length = 0;
        // Counting stops once length reaches cap, so a huge expansion is never walked in full.
        for (qsizetype at = 0; at < value.size() && length < cap;) {
            if (value[at] != u'&') {
                ++length;
                ++at;
                continue;
            }
            const qsizetype end = value.indexOf(u';', at);
            // An ampersand with no semicolon after it is counted, with the rest of the value, as
            // literal characters.
            if (end < 0) {
                length += value.size() - at;
                break;
            }
            const QStringView reference = value.sliced(at + 1, end - at - 1);
            // A declared name adds its own expansion; any other reference, such as &amp;, counts
            // as its written length. Example: with b expanding to 3 characters, the value "a&b;c"
            // gives 1 + 3 + 1 = 5.
            length += values.count(reference) ? self(self, reference, nesting + 1) : end - at + 1;
            at = end + 1;
        }
        expanding.erase(name);
        return known[name] = std::min(length, cap);
    };
    qsizetype largest = 0;
    for (const auto& entry : values)
        largest = std::max(largest, expansion(expansion, entry.first, 0));
    return largest;
}

} // namespace

QString XmlNode::innerText() const {
    if (!hasDescendantText(type))
        return value;
    QString text;
    appendTextOf(*this, text);
    return text;
}

XmlDocument::XmlDocument()
    : root(makeDocumentNode()) {}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::loadXml(const QString& text, XmlError* error) {
    // Emptied first, so any failure below leaves the document empty.
    root = makeDocumentNode();
    auto document = makeDocumentNode();
    // open.back() is always the parent of the next node; the document node at the bottom is never
    // popped.
    std::vector<XmlNode*> open{document.get()}; // the document, then each open element
    // Counts attribute values and character data over the whole document against maxTextLength.
    qsizetype textLength = 0;

    QXmlStreamReader reader(text);
    // Internal entities are expanded, each to a bounded size; nothing outside the document is
    // ever read, as the reader has no entity resolver.
    reader.setEntityExpansionLimit(entityExpansionLimit);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        XmlNode& parent = *open.back();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // open includes the document node, so with 256 elements open the next start element is
            // refused.
            if (int(open.size()) > maxElementDepth) {
                reader.raiseError(
                    u"Elements are nested more than %1 levels deep."_s.arg(maxElementDepth));
                // After raiseError the reader reports atEnd, so the loop stops on its next check.
                break;
            }
            XmlNode& element = appendChild(
                parent, makeNode(XmlNodeType::Element, reader.qualifiedName().toString()));
            open.push_back(&element);
            const QXmlStreamAttributes attributes = reader.attributes();
            element.attributes.reserve(size_t(attributes.size()));
            for (const QXmlStreamAttribute& attribute : attributes) {
                textLength += attribute.value().size();
                element.attributes.push_back(
                    {attribute.qualifiedName().toString(), attribute.value().toString()});
            }
            // Checked after the element is added; on error the whole tree is discarded anyway.
            if (textLength > maxTextLength)
                reader.raiseError(
                    u"The document's text is longer than %1 characters."_s.arg(maxTextLength));
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports only end tags that match the open element, so the pop never
            // reaches the document node.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // Outside the document element only white space can occur; the DOM has no place
            // for it.
            if (open.size() == 1)
                break;
            const QStringView characters = reader.text();
            textLength += characters.size();
            if (textLength > maxTextLength) {
                reader.raiseError(
                    u"The document's text is longer than %1 characters."_s.arg(maxTextLength));
                break;
            }
            // CDATA always gets its own node; plain text joins a text node directly before it, so
            // text split across several Characters tokens becomes one node, and empty text adds
            // none.
            if (reader.isCDATA()) {
                appendChild(parent, makeNode(XmlNodeType::CDataSection, u"#cdata-section"_s,
                                             characters.toString()));
            } else if (!parent.children.empty() &&
                       parent.children.back()->type == XmlNodeType::Text) {
                parent.children.back()->value += characters;
            } else if (!characters.isEmpty()) {
                appendChild(parent, makeNode(XmlNodeType::Text, u"#text"_s, characters.toString()));
            }
            break;
        }
        case QXmlStreamReader::Comment:
            appendChild(parent,
                        makeNode(XmlNodeType::Comment, u"#comment"_s, reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            appendChild(parent, makeNode(XmlNodeType::ProcessingInstruction,
                                         reader.processingInstructionTarget().toString(),
                                         reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::DTD: {
            appendChild(parent, makeNode(XmlNodeType::DocumentType, reader.dtdName().toString()));
            // The reader expands an attribute value whole before we see it, so references that
            // could expand past the text limit are refused before they are read. Every
            // reference starts with an ampersand.
            const qsizetype expansion =
                largestExpansion(reader.entityDeclarations(), entityExpansionLimit);
            // Every ampersand in the raw input after the DTD is counted as a possible reference;
            // when no entity expands past one character, references cannot grow the text and none
            // are counted.
            const qsizetype references =
                expansion > 1
                    ? QStringView(text)
                          .sliced(std::min(qsizetype(reader.characterOffset()), text.size()))
                          .count(u'&')
                    : 0;
            // Dividing instead of multiplying avoids overflow: with expansion 4096, at most 64 MiB
            // / 4096 = 16384 references pass.
            if (references > 0 && references > maxTextLength / expansion)
                reader.raiseError(
                    u"The document's entities could expand to more than %1 characters."_s.arg(
                        maxTextLength));
            break;
        }
        // Falls through to the cases that add nothing.
        case QXmlStreamReader::EntityReference:
            // An entity the document does not define (one of an external DTD): never loaded,
            // it reads as nothing.
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid:
            break;
        }
    }
    if (reader.hasError()) {
        if (error) {
            // The message carries the reader's position; the code is the QXmlStreamReader::Error
            // value.
            error->message = u"%1 (line %2, column %3)"_s.arg(reader.errorString())
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber());
            error->code = int(reader.error());
        }
        return false;
    }
    // Only a fully read document replaces the empty root.
    root = std::move(document);
    return true;
}

QByteArray PayloadNode::text() const {
    // A node never built has no text source and reads as empty.
    if (!textSource)
        return {};
    return textSource->mid(textBegin, textLength);
}

class PayloadTreeBuilder {
public:
    std::shared_ptr<PayloadNode> build(const XmlNode& node) {
        auto payload = std::make_shared<PayloadNode>();
        payload->name = node.name.toUtf8();
        payload->nodeType = qint32(node.type);
        // Comments, processing instructions and document types get a private copy of their own
        // value, outside the shared text.
        if (!hasDescendantText(node.type) && !holdsText(node.type)) {
            payload->textSource = std::make_shared<const QByteArray>(node.value.toUtf8());
            payload->textLength = payload->textSource->size();
            return payload;
        }
        payload->textSource = documentText;
        // The node's text begins at the current end of the shared text; text nodes append their
        // own UTF-8, elements and the document gain their descendants' text through the recursion,
        // and the length is the growth.
        payload->textBegin = documentText->size();
        if (holdsText(node.type))
            documentText->append(node.value.toUtf8());
        // Recursion depth is bounded by XmlDocument::maxElementDepth.
        for (const std::unique_ptr<XmlNode>& child : node.children) {
            std::shared_ptr<PayloadNode> built = build(*child);
            // The name is copied because built is moved in the same call; insert_or_assign keeps
            // the last child of each name, text children under "#text".
            QByteArray name = built->name;
            payload->children.insert_or_assign(std::move(name), std::move(built));
        }
        payload->textLength = documentText->size() - payload->textBegin;
        return payload;
    }

private:
    std::shared_ptr<QByteArray> documentText = std::make_shared<QByteArray>();
};

bool PayloadDocument::parse(const QByteArray& bytes) {
    // Reset first, so a failed parse leaves valueAt and root empty.
    rootNode.reset();
    XmlError error;
    if (!document.loadXml(QString::fromUtf8(bytes), &error)) {
        const QByteArray line = "Error while parsing xml: " + error.message.toUtf8() +
                                ", code: " + QByteArray::number(error.code) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return false;
    }
    // A successfully parsed document without any node gives false and no tree.
    if (document.documentNode().children.empty())
        return false;
    rootNode = PayloadTreeBuilder().build(document.documentNode());
    return true;
}

std::optional<QByteArray> PayloadDocument::valueAt(QByteArrayView path) const {
    if (!rootNode || rootNode->nodeType != qint32(XmlNodeType::Document) || path.isEmpty())
        return std::nullopt;
    const PayloadNode* node = rootNode.get();
    qsizetype start = 0;
    while (start < path.size()) {
        // Each "/"-separated segment names a child of the node reached so far; "a/b" reads child b
        // of child a of the document node. A trailing "/" ends the loop, so "a/" reads as "a",
        // while "a//b" looks up an empty name.
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        const auto child = node->children.find(path.sliced(start, end - start).toByteArray());
        if (child == node->children.end())
            return std::nullopt;
        node = child->second.get();
        start = end + 1;
    }
    // The inner text of the node reached, the document node's own when every segment is empty.
    return node->text();
}

} // namespace lumo
