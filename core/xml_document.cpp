#include "core/xml_document.h"

#include <QXmlStreamReader>
#include <cstdio>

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
    for (const std::unique_ptr<XmlNode>& child : node.children) {
        if (holdsText(child->type))
            text += child->value;
        else if (hasDescendantText(child->type))
            appendTextOf(*child, text);
    }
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
    root = makeDocumentNode();
    auto document = makeDocumentNode();
    std::vector<XmlNode*> open{document.get()}; // the document, then each open element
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
            if (int(open.size()) > maxElementDepth) {
                reader.raiseError(
                    u"Elements are nested more than %1 levels deep."_s.arg(maxElementDepth));
                break;
            }
            parent.children.push_back(
                makeNode(XmlNodeType::Element, reader.qualifiedName().toString()));
            open.push_back(parent.children.back().get());
            break;
        }
        case QXmlStreamReader::EndElement:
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
            if (reader.isCDATA()) {
                parent.children.push_back(makeNode(XmlNodeType::CDataSection, u"#cdata-section"_s,
                                                   characters.toString()));
            } else if (!parent.children.empty() &&
                       parent.children.back()->type == XmlNodeType::Text) {
                parent.children.back()->value += characters;
            } else if (!characters.isEmpty()) {
                parent.children.push_back(
                    makeNode(XmlNodeType::Text, u"#text"_s, characters.toString()));
            }
            break;
        }
        case QXmlStreamReader::Comment:
            parent.children.push_back(
                makeNode(XmlNodeType::Comment, u"#comment"_s, reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            parent.children.push_back(makeNode(XmlNodeType::ProcessingInstruction,
                                               reader.processingInstructionTarget().toString(),
                                               reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::DTD:
            parent.children.push_back(
                makeNode(XmlNodeType::DocumentType, reader.dtdName().toString()));
            break;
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
            error->message = u"%1 (line %2, column %3)"_s.arg(reader.errorString())
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber());
            error->code = int(reader.error());
        }
        return false;
    }
    root = std::move(document);
    return true;
}

QByteArray PayloadNode::text() const {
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
        if (!hasDescendantText(node.type) && !holdsText(node.type)) {
            payload->textSource = std::make_shared<const QByteArray>(node.value.toUtf8());
            payload->textLength = payload->textSource->size();
            return payload;
        }
        payload->textSource = documentText;
        payload->textBegin = documentText->size();
        if (holdsText(node.type))
            documentText->append(node.value.toUtf8());
        // Recursion depth is bounded by XmlDocument::maxElementDepth.
        for (const std::unique_ptr<XmlNode>& child : node.children) {
            std::shared_ptr<PayloadNode> built = build(*child);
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
    rootNode.reset();
    XmlError error;
    if (!document.loadXml(QString::fromUtf8(bytes), &error)) {
        const QByteArray line = "Error while parsing xml: " + error.message.toUtf8() +
                                ", code: " + QByteArray::number(error.code) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return false;
    }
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
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        const auto child = node->children.find(path.sliced(start, end - start).toByteArray());
        if (child == node->children.end())
            return std::nullopt;
        node = child->second.get();
        start = end + 1;
    }
    return node->text();
}

} // namespace lumo
