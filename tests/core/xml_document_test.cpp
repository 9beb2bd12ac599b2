/*
 * Exercises the two XML entry points: PayloadDocument::parse with path lookups through valueAt,
 * and XmlDocument::loadXml with inspection of the node tree under documentNode. valueAt walks
 * element names separated by slashes from the document node. It returns the merged inner text of
 * the last element matching at each step, or nullopt when nothing matches or nothing was parsed.
 * Failure cases capture standard error to check the "Error while parsing xml: ..., code: N" line
 * and time each parse so hostile input must end within a bound. A failed parse leaves nothing of
 * an earlier document, so later lookups on the same object find nothing.
 */
#include "core/xml_document.h"

#include "tests/support/test_files.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using lumo::PayloadDocument;
using lumo::XmlDocument;
using lumo::XmlNode;
using lumo::XmlNodeType;

// Expected results of the two lookups made for every case; an empty optional means the path must
// find nothing.
struct Value {
    std::optional<QByteArray> mpid;
    std::optional<QByteArray> timestamp;
};

// Example from the table: with two mpid children holding A1 and B2, the lookup returns B2, and
// timestamp stays nullopt because no such element exists.
TEST(PayloadDocument, ValuesAreTheInnerTextsOfTheLastSameNamedElements) {
    const struct {
        const char* name;
        QByteArray xml;
        Value expected;
    } cases[] = {
        {"both values",
         "<?xml version=\"1.0\"?>\n<fileid><mpid>A1</mpid><timestamp>2024-05-01T10:00:00Z"
         "</timestamp></fileid>\n",
         {"A1", "2024-05-01T10:00:00Z"}},
        {"two mpid: the last wins",
         "<fileid><mpid>A1</mpid><mpid>B2</mpid></fileid>",
         {"B2", std::nullopt}},
        {"other root element", "<other><mpid>A1</mpid><timestamp>t</timestamp></other>", {}},
        {"values one level too deep", "<x><fileid><mpid>A1</mpid></fileid></x>", {}},
        {"white space kept, not trimmed",
         "<fileid>\n  <mpid>  </mpid>\n  <timestamp> t\n</timestamp>\n</fileid>",
         {"  ", " t\n"}},
        {"text of all descendants, CDATA too, comments and attributes not",
         "<fileid><mpid a=\"attr\"> a<b>b<c>c</c></b><!--no--><![CDATA[<d>]]>&amp;&#x41;<?pi no?>"
         "</mpid></fileid>",
         {" abc<d>&A", std::nullopt}},
        {"empty element", "<fileid><mpid/><timestamp></timestamp></fileid>", {"", ""}},
        {"internal entity",
         "<!DOCTYPE fileid [<!ENTITY id \"E1\">]><fileid><mpid>&id;</mpid></fileid>",
         {"E1", std::nullopt}},
        {"invalid UTF-8 reads as replacement characters",
         "<fileid><mpid>A\xff"
         "B\xc3</mpid></fileid>",
         {"A\xef\xbf\xbd"
          "B\xef\xbf\xbd",
          std::nullopt}},
        {"UTF-8 kept",
         "<fileid><mpid>\xc3\xa9\xe2\x82\xac</mpid></fileid>",
         {"\xc3\xa9\xe2\x82\xac", std::nullopt}},
        {"a small entity referenced many times",
         "<!DOCTYPE fileid [<!ENTITY c \"ab\">]><fileid><mpid>" +
             QByteArray("&c;").repeated(100000) + "</mpid></fileid>",
         {QByteArray("ab").repeated(100000), std::nullopt}},
    };
    // Each case gets a fresh document, so no case can see text left by the one before.
    for (const auto& test : cases) {
        PayloadDocument document;
        // ASSERT ends the whole test at the first case that does not parse, since its lookups
        // would mean nothing.
        ASSERT_TRUE(document.parse(test.xml)) << test.name;
        EXPECT_EQ(document.valueAt("fileid/mpid"), test.expected.mpid) << test.name;
        EXPECT_EQ(document.valueAt("fileid/timestamp"), test.expected.timestamp) << test.name;
    }
}

// Components are split at each slash; an empty trailing component is ignored, but an empty leading
// or inner one matches nothing, and names compare with case.
TEST(PayloadDocument, PathsSplitAtEverySlash) {
    PayloadDocument document;
    ASSERT_TRUE(document.parse("<fileid>x<mpid>A1</mpid></fileid>"));
    // An element's value is all its descendant text in order: the direct "x" followed by mpid's
    // "A1".
    EXPECT_EQ(document.valueAt("fileid"), "xA1");
    EXPECT_EQ(document.valueAt("fileid/"), "xA1"); // a trailing slash adds no component
    EXPECT_EQ(document.valueAt("fileid/mpid/"), "A1");
    EXPECT_EQ(document.valueAt("fileid//mpid"), std::nullopt);
    EXPECT_EQ(document.valueAt("/fileid/mpid"), std::nullopt);
    EXPECT_EQ(document.valueAt(""), std::nullopt);
    // "#text" selects the text node directly under fileid, so only "x" comes back and mpid's "A1"
    // is not included.
    EXPECT_EQ(document.valueAt("fileid/#text"), "x");
    EXPECT_EQ(document.valueAt("FILEID/mpid"), std::nullopt);

    // A document that was never parsed answers every path with nullopt.
    PayloadDocument empty;
    EXPECT_EQ(empty.valueAt("fileid"), std::nullopt);
}

// Text and entity or character references next to each other merge into one text node ("a&b<c"),
// while two adjacent CDATA sections stay separate nodes. A processing instruction is named by its
// target and carries its data as value. innerText joins text and CDATA but skips comments and
// processing instructions, so the document node's text equals the element's and the leading
// comment "first" is absent.
TEST(XmlDocument, NodesCarryTheDomNamesTypesAndMergedText) {
    XmlDocument document;
    ASSERT_TRUE(document.loadXml(
        "<?xml version=\"1.0\"?>\n<!--first-->\n<r>a&amp;b&lt;c<![CDATA[x]]><![CDATA[y]]>"
        "<?target some data?> \n<e/></r>"));
    const XmlNode& root = document.documentNode();
    EXPECT_EQ(root.type, XmlNodeType::Document);
    EXPECT_EQ(root.name, "#document");
    // The XML declaration yields no node either; only the comment and the root element remain.
    ASSERT_EQ(root.children.size(), 2u); // white space outside the element is no node
    EXPECT_EQ(root.children[0]->type, XmlNodeType::Comment);
    EXPECT_EQ(root.children[0]->name, "#comment");
    EXPECT_EQ(root.children[0]->innerText(), "first");

    const XmlNode& element = *root.children[1];
    EXPECT_EQ(element.type, XmlNodeType::Element);
    EXPECT_EQ(element.name, "r");
    // Type, name and value are collected as tuples so one comparison reports the whole child list.
    std::vector<std::tuple<XmlNodeType, QString, QString>> children;
    for (const auto& child : element.children)
        children.emplace_back(child->type, child->name, child->value);
    const std::vector<std::tuple<XmlNodeType, QString, QString>> expected = {
        {XmlNodeType::Text, "#text", "a&b<c"},
        {XmlNodeType::CDataSection, "#cdata-section", "x"},
        {XmlNodeType::CDataSection, "#cdata-section", "y"},
        {XmlNodeType::ProcessingInstruction, "target", "some data"},
        {XmlNodeType::Text, "#text", " \n"},
        {XmlNodeType::Element, "e", ""},
    };
    EXPECT_EQ(children, expected);
    // The empty element e adds nothing; the " \n" before it is kept because it lies inside the
    // element.
    EXPECT_EQ(element.innerText(), "a&b<cxy \n");
    EXPECT_EQ(root.innerText(), "a&b<cxy \n");
}

// Attributes come out in document order (b before a), with references expanded ("&e;&amp;" becomes
// "E&"). Prefixed names are kept as written ("p:c"), case is kept ("HREF"), and the xmlns:p
// declaration is not listed. Each node's parent points at the node holding it, and the document
// node's parent is null.
TEST(XmlDocument, ElementsKnowTheirAttributesAndParents) {
    XmlDocument document;
    ASSERT_TRUE(document.loadXml("<!DOCTYPE r [<!ENTITY e \"E\">]><r xmlns:p=\"urn:p\" b=\"2\" "
                                 "a=\"&e;&amp;\" p:c=\"\" HREF=\"x\"><s>t<!--c--></s></r>"));
    const XmlNode& root = document.documentNode();
    EXPECT_EQ(root.parent, nullptr);
    const XmlNode& element = *root.children.back();
    EXPECT_EQ(element.parent, &root);
    std::vector<std::pair<QString, QString>> attributes;
    for (const lumo::XmlAttribute& attribute : element.attributes)
        attributes.emplace_back(attribute.name, attribute.value);
    const std::vector<std::pair<QString, QString>> expected = {
        {"b", "2"}, {"a", "E&"}, {"p:c", ""}, {"HREF", "x"}};
    EXPECT_EQ(attributes, expected);

    const XmlNode& child = *element.children.at(0);
    EXPECT_EQ(child.parent, &element);
    EXPECT_TRUE(child.attributes.empty());
    for (const auto& grandchild : child.children)
        EXPECT_EQ(grandchild->parent, &child);
}

// The parser builds an attribute value whole before handing it over, so a value made of many
// large expansions must be refused before it is read, not counted afterwards.
TEST(XmlDocument, ExpansionsPastTheTextLimitAreRefusedBeforeTheyAreRead) {
    // A 4000-character entity referenced 20000 times would expand to 80 million characters, once
    // in an attribute value and once in content.
    const QString declaration = "<!DOCTYPE r [<!ENTITY e \"" + QString(4000, 'x') + "\">]>";
    const QString references = QString("&e;").repeated(20000);
    for (const QString& xml : {declaration + "<r a=\"" + references + "\"/>",
                               declaration + "<r>" + references + "</r>"}) {
        XmlDocument document;
        lumo::XmlError error;
        // The message must name the expansion limit, and the document must hold no children, so
        // nothing partial is kept after the refusal.
        EXPECT_FALSE(document.loadXml(xml, &error));
        EXPECT_TRUE(error.message.contains("entities could expand")) << error.message.toStdString();
        EXPECT_TRUE(document.documentNode().children.empty());
    }
}

// Each input must fail, leave valueAt empty, print one parser line with the fixed prefix and a
// trailing ", code: N", and finish within ten seconds.
TEST(PayloadDocument, MalformedOrHostileDocumentsFailWithTheParserMessage) {
    // 100000 open tags followed by 100000 closing tags, far past maxElementDepth.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    // Nine levels each reference the level below ten times, so l9 would expand to 10^9 copies of
    // l0's text.
    QByteArray laughs = "<!DOCTYPE lolz [<!ENTITY l0 \"lollollollollollollollollollol\">";
    for (int level = 1; level <= 9; ++level)
        laughs += QByteArray("<!ENTITY l") + QByteArray::number(level) + " \"" +
                  QByteArray("&l" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    laughs += "]><fileid><mpid>&l9;</mpid></fileid>";
    // Each reference stays within the per-entity limit; together they would be 80 million.
    const QByteArray manyExpansions = "<!DOCTYPE f [<!ENTITY e \"" + QByteArray(4000, 'x') +
                                      "\">]><fileid><mpid>" + QByteArray("&e;").repeated(20000) +
                                      "</mpid></fileid>";

    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"not XML", "this is not xml"},
        {"empty", ""},
        {"unclosed", "<fileid><mpid>A1</mpid>"},
        {"mismatched", "<fileid><mpid>A1</fileid></mpid>"},
        {"two roots", "<fileid/><fileid/>"},
        {"undeclared entity", "<fileid><mpid>&id;</mpid></fileid>"},
        {"zero byte", QByteArray("<fileid><mpid>A\0</mpid></fileid>", 30)},
        {"entity expanding a billion times", laughs},
        {"many large expansions", manyExpansions},
        {"100000 nested elements", deep},
    };
    for (const auto& test : cases) {
        QElapsedTimer timer;
        timer.start();
        PayloadDocument document;
        // Standard error is captured only around the parse, so the checks see just this case's
        // message.
        testing::internal::CaptureStderr();
        const bool parsed = document.parse(test.xml);
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(parsed) << test.name;
        // elapsed() is in milliseconds: the bound is ten seconds per case.
        EXPECT_LT(timer.elapsed(), 10000) << test.name;
        EXPECT_EQ(document.valueAt("fileid/mpid"), std::nullopt) << test.name;
        EXPECT_TRUE(
            QByteArray::fromStdString(standardError).startsWith("Error while parsing xml: "))
            << test.name << ": " << standardError;
        EXPECT_TRUE(QRegularExpression(", code: [0-9]+\n$")
                        .match(QString::fromStdString(standardError))
                        .hasMatch())
            << test.name << ": " << standardError;
    }
}

// Depth counts fileid as level 1 and each nested a as one more. nested(maxElementDepth) sits
// exactly at the limit and parses, while one level more must fail with a message mentioning
// nesting.
TEST(PayloadDocument, ElementsNestUpToTheDepthLimit) {
    const auto nested = [](int depth) {
        QByteArray xml = "<fileid>";
        for (int i = 1; i < depth; ++i)
            xml += "<a>";
        xml += "deepest";
        for (int i = 1; i < depth; ++i)
            xml += "</a>";
        return xml + "</fileid>";
    };
    PayloadDocument document;
    ASSERT_TRUE(document.parse(nested(XmlDocument::maxElementDepth)));
    QByteArray path = "fileid";
    // The path has maxElementDepth components, one per element down to the text "deepest".
    for (int i = 1; i < XmlDocument::maxElementDepth; ++i)
        path += "/a";
    EXPECT_EQ(document.valueAt(path), "deepest");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(document.parse(nested(XmlDocument::maxElementDepth + 1)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nested"), std::string::npos);
    EXPECT_EQ(document.valueAt("fileid"), std::nullopt); // nothing left of the earlier document
}

// External general entities, an external DTD subset and an external parameter entity all point at
// real temporary files. Parsing still succeeds and each reference reads as empty. ids.dtd declares
// id, so reading the DTD would put its text into the value.
TEST(PayloadDocument, NothingOutsideTheDocumentIsRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(lumo::test::writeFile(folder.filePath("secret.txt"), "SECRET"));
    ASSERT_TRUE(lumo::test::writeFile(folder.filePath("ids.dtd"),
                                      "<!ENTITY id \"FROM-DTD\"><!ENTITY % p \"x\">"));
    // fromLocalFile gives file: URLs, encoded so the temporary path survives inside a quoted
    // system identifier.
    const QByteArray secret = QUrl::fromLocalFile(folder.filePath("secret.txt")).toEncoded();
    const QByteArray dtd = QUrl::fromLocalFile(folder.filePath("ids.dtd")).toEncoded();
    const QByteArray cases[] = {
        "<!DOCTYPE fileid [<!ENTITY x SYSTEM \"" + secret +
            "\">]><fileid><mpid>A&x;B</mpid></fileid>",
        "<!DOCTYPE fileid SYSTEM \"" + dtd + "\"><fileid><mpid>A&id;B</mpid></fileid>",
        "<!DOCTYPE fileid [<!ENTITY % ext SYSTEM \"" + dtd +
            "\"> %ext;]><fileid><mpid>A&id;B"
            "</mpid></fileid>",
    };
    for (const QByteArray& xml : cases) {
        PayloadDocument document;
        ASSERT_TRUE(document.parse(xml)) << xml.constData();
        // A reference to an entity from outside the document reads as nothing.
        EXPECT_EQ(document.valueAt("fileid/mpid"), "AB") << xml.constData();
        // The text around the reference is one merged node, not two.
        EXPECT_EQ(document.valueAt("fileid/mpid/#text"), "AB") << xml.constData();
    }
}

} // namespace
