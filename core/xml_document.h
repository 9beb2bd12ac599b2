#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// The node type numbers of the DOM.
enum class XmlNodeType : qint32 {
    Element = 1,
    Text = 3,
    CDataSection = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
};

struct XmlAttribute {
    QString name; // as written, prefix included
    QString value;
};

struct XmlNode {
    XmlNode() = default;
    // Children point back at their parent, so a node never moves.
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    XmlNodeType type = XmlNodeType::Document;
    // The DOM node name: the tag of an element, the target of a processing instruction, the
    // name of a document type, and "#document", "#text", "#cdata-section" or "#comment".
    QString name;
    // The text of a text, CDATA or comment node; the data of a processing instruction.
    QString value;
    std::vector<std::unique_ptr<XmlNode>> children;
    // The element or document holding this node; none for the document node.
    const XmlNode* parent = nullptr;
    // An element's attributes in document order (namespace declarations are not among them).
    std::vector<XmlAttribute> attributes;

    // The concatenated text of all text and CDATA descendants of an element or the document;
    // the own value of any other node.
    QString innerText() const;
};

struct XmlError {
    QString message;
    int code = 0; // a QXmlStreamReader::Error value
};

// A small DOM. It keeps white-space-only text, merges adjacent text as the DOM's Normalize
// does, never reads a DTD or entity from outside the document (a reference to one reads as
// nothing), and bounds what a document may grow to.
class XmlDocument {
public:
    // Deeper documents are refused, which also bounds every walk over the tree.
    static constexpr int maxElementDepth = 256;
    // Entities may expand a small document into a huge text; beyond this many characters of
    // text and attribute values in all, the document is refused.
    static constexpr qsizetype maxTextLength = 64 * 1024 * 1024;
    // The most characters a single entity reference may expand to.
    static constexpr int entityExpansionLimit = 4096;

    XmlDocument();
    ~XmlDocument();

    // Replaces the content by the parsed text. On failure the document is left empty and
    // `error`, when given, says why.
    bool loadXml(const QString& text, XmlError* error = nullptr);

    // The document node (type Document, name "#document").
    const XmlNode& documentNode() const { return *root; }

private:
    std::unique_ptr<XmlNode> root;
};

// One node of the payload document, for lookups by path. Of several children with the same
// name only the last one in document order is kept.
class PayloadNode {
public:
    QByteArray name;
    qint32 nodeType = 0;
    std::map<QByteArray, std::shared_ptr<PayloadNode>> children; // byte order of the names

    // The node's inner text, as UTF-8.
    QByteArray text() const;

private:
    friend class PayloadTreeBuilder;
    // A node's inner text is one stretch of the document's text in document order, so all
    // nodes share that text instead of each copying its part.
    std::shared_ptr<const QByteArray> textSource;
    qsizetype textBegin = 0;
    qsizetype textLength = 0;
};

// The XML document of an installer payload.
class PayloadDocument {
public:
    // Parses UTF-8 bytes (invalid sequences read as replacement characters) and builds the node
    // tree. A document that is not well-formed gives false, after the line "Error while parsing
    // xml: <message>, code: <number>" on standard error.
    bool parse(const QByteArray& bytes);

    // The text of the node reached from the document node along the "/"-separated names;
    // absent when there is no such node or no document was parsed.
    std::optional<QByteArray> valueAt(QByteArrayView path) const;

    std::shared_ptr<const PayloadNode> root() const { return rootNode; }

private:
    XmlDocument document;
    std::shared_ptr<PayloadNode> rootNode;
};

} // namespace lumo
