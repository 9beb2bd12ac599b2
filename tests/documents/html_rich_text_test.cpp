/*
 * Tests the HTML-to-rich-text path. cleanUpHtml rewrites loose HTML into XML the parser accepts,
 * and renderHtml or HtmlRichTextConverter walks the loaded tree and feeds paragraphs, runs and
 * hyperlinks into a sink: RichTextModel, or TextDocumentSink over a QTextDocument. describe
 * flattens a RichTextModel into one comparable line, and render wraps renderHtml while capturing
 * standard error, where load failures and traces are printed. Cases cover recognised elements,
 * link targets per locale, what a failed load leaves in the sink, tracing on request, agreement of
 * the clean-up with a whole-text reference, and time limits on hostile or large input.
 */
#include "core/localized_strings.h"
#include "core/xml_document.h"
#include "documents/html_rich_text.h"
#include "documents/rich_text_sink.h"
#include "documents/text_document_sink.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>

// Failed comparisons print texts, not code units.
void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

namespace lumo {
namespace {

// A model as one line: paragraphs "P<indent>[...]" holding inlines separated by "|". Runs are
// "R:" (normal), "B:" (semibold), "I:" (italic) or "BI:"; a hyperlink is "A(<target>):" with
// "picker " before a target launched through the picker, and "A?" when it is not semibold in
// the link colour.
QString describe(const RichTextModel& model) {
    // Paragraphs are joined by single spaces and inlines by "|", so a list item at indent 8 with
    // one plain run reads "P8[R:text]".
    QStringList paragraphs;
    for (const RichTextParagraph& paragraph : model.paragraphs) {
        QStringList inlines;
        for (const RichTextInline& item : paragraph.inlines) {
            if (item.hyperlink) {
                // The full link look is checked here, so a link with the wrong weight, colour or
                // italic shows as "A?" instead of passing.
                const bool linkLook =
                    item.weight == semiBoldFontWeight && item.colour == linkColor && !item.italic;
                // FullyEncoded shows spaces and other unsafe characters percent-encoded, as the
                // expected strings write them.
                QString target = item.target.uri.toString(QUrl::FullyEncoded);
                if (item.target.launchWithPicker)
                    target.prepend("picker ");
                inlines << (linkLook ? "A(" : "A?(") + target + "):" + item.text;
                continue;
            }
            // Weights other than normal and semibold print as their number, so an italic run of
            // weight 700 reads "700I:text".
            QString kind = item.weight == semiBoldFontWeight ? "B"
                           : item.weight == normalFontWeight ? ""
                                                             : QString::number(item.weight);
            if (item.italic)
                kind += "I";
            // A normal, upright run has an empty kind and is written "R".
            inlines << (kind.isEmpty() ? "R" : kind) + ":" + item.text;
        }
        paragraphs << QString("P%1[%2]").arg(paragraph.indent).arg(inlines.join('|'));
    }
    return paragraphs.join(' ');
}

// converted is renderHtml's result, blocks the describe line of the model after the call, and
// standardError everything printed during it.
struct Rendered {
    bool converted = false;
    QString blocks;
    QString standardError;
};

// Locale index passed to renderHtml; it selects the "EN" policy address for relative links.
constexpr int english = 0;

// The model is fresh for each call, so blocks reflect only this document.
Rendered render(const QString& html, int locale = english) {
    RichTextModel model;
    testing::internal::CaptureStderr();
    const bool converted = renderHtml(model, html, locale);
    const QString standardError = QString::fromStdString(testing::internal::GetCapturedStderr());
    return {converted, describe(model), standardError};
}

// Base that fragment links resolve against under the English locale.
const QString policyEn = "https://www.velmora.example/landing/lumo-policy/policy-EN.html";

// A nullopt expectation means the load must fail. Notable outcomes: a br with an attribute stays
// unclosed and fails; void elements are self-closed only when they have an attribute and no blank
// before '>'; unknown named references fail; bullets alternate by level while indent grows by 8.
// Only an element's immediate parent decides bold or italic. Anchors use the lower-case href, or
// their own text when it is empty or absent. Schemes other than web and mail give an empty target.
TEST(HtmlRichText, ConvertsTheRecognisedElements) {
    // Expected blocks, or nothing when the document does not load.
    const struct {
        const char* name;
        QString html;
        std::optional<QString> blocks;
    } cases[] = {
        {"line break inside a paragraph", "<p>One<br/>Two</p>", "P0[R:One\nTwo]"},
        {"line-break tags of every spelling", "<p>a<BR>b<br />c< br/ >d<Br\t>e</p>",
         "P0[R:a\nb\nc\nd\ne]"},
        {"line-break tag with an attribute", "<p>a<br class=\"x\">b</p>", std::nullopt},
        {"img with an attribute is closed", "<p>a<img src=\"x.png\">b</p>", "P0[R:a|R:b]"},
        {"hr without attributes stays open", "<p>a<hr>b</p>", std::nullopt},
        {"self-closed meta",
         "<html><head><meta charset=\"utf-8\"/></head><body><p>x</p></body></html>", "P0[R:x]"},
        {"void element with a blank before its bracket", "<p>a<img src=\"x\" >b</p>", std::nullopt},
        {"ampersands and references", "<p>a & b &#65; &#x42; &amp; &lt; &quot;</p>",
         "P0[R:a & b A B & < \"]"},
        {"hexadecimal reference with upper-case X shows literally", "<p>&#X41;</p>",
         "P0[R:&#X41;]"},
        {"named reference the parser does not know", "<p>&copy;</p>", std::nullopt},
        {"non-breaking space in any case", "<p>a&nbsp;b&NBSP;c&Nbsp;d</p>",
         "P0[R:a\u00a0b\u00a0c\u00a0d]"},
        {"nested list", "<ul><li>A</li><li>B<ul><li>C</li></ul></li></ul>",
         "P8[R:\u2022 A] P8[R:\u2022 B] P16[R:\u26ac C]"},
        {"third list level is a bullet again",
         "<ul><li><ul><li><ul><li>C</li></ul></li></ul></li></ul>", "P8[] P16[] P24[R:\u2022 C]"},
        {"paragraph inside a list item", "<ul><li><p>X</p></li></ul>", "P8[] P8[R:\u2022 X]"},
        {"only the first text of an item has the bullet", "<ul><li><b>A</b> rest</li></ul>",
         "P8[B:\u2022 A|R: rest]"},
        {"headings, h8 included, upper case too",
         "<body><h2>T</h2><h8>U</h8><H1>V</H1><h10>W</h10></body>", "P0[B:T] P0[B:U] P0[B:V|R:W]"},
        {"only the immediate parent styles a text",
         "<p><i>a</i><em>b</em><strong><em>c</em></strong><em><strong>d</strong></em>"
         "<strong><span>e</span></strong><b>f</b></p>",
         "P0[R:a|I:b|I:c|B:d|R:e|B:f]"},
        {"absolute web address", "<p><a href=\"https://www.velmora.example/x?a=1\">site</a></p>",
         "P0[A(https://www.velmora.example/x?a=1):site]"},
        {"mail address is launched through the picker",
         "<p><a href=\"mailto:privacy@velmora.example\">write</a></p>",
         "P0[A(picker mailto:privacy@velmora.example):write]"},
        {"upper-case HREF is not the href: the text is the address",
         "<p><a HREF=\"https://other.example/\">https://www.velmora.example/t</a></p>",
         "P0[A(https://www.velmora.example/t):https://www.velmora.example/t]"},
        {"empty href: the text is the address",
         "<p><a href=\"\"> https://www.velmora.example/e </a></p>",
         "P0[A(https://www.velmora.example/e): https://www.velmora.example/e ]"},
        {"fragment is a place in the policy document", "<p><a href=\"#rights\">see</a></p>",
         "P0[A(" + policyEn + "#rights):see]"},
        {"markup inside an anchor is flattened",
         "<p><a href=\"https://a.example/\"><b>bold</b>  text<br/>end</a></p>",
         "P0[A(https://a.example/):bold text\nend]"},
        {"other schemes lead nowhere",
         "<p><a href=\"file:///etc/passwd\">f</a><a href=\"javascript:run()\">j</a></p>",
         "P0[A():f|A():j]"},
        {"empty anchor is dropped", "<p>a<a href=\"https://a.example/\"/>b</p>", "P0[R:a|R:b]"},
        {"line feed between paragraphs joins the first one", "<body>\n<p>a</p>\n<p>b</p></body>",
         "P0[R:a|R:\n] P0[R:b]"},
        {"text and links before the first paragraph are dropped",
         "<body>lost <a href=\"https://a.example/\">lost</a><div>lost</div><p>kept</p>after</body>",
         "P0[R:kept|R:after]"},
        {"white space runs collapse, single ones stay", "<p>a  b\t\tc\r\n\r\nd \n e\nf g</p>",
         "P0[R:a b c d e\nf g]"},
        {"written line-break tags in text become line feeds", "<p>x&lt;br /&gt;y&lt;br&gt;z</p>",
         "P0[R:x\ny<br>z]"},
        {"comments, CDATA and processing instructions are ignored",
         "<p>a<!-- c --><![CDATA[cd]]><?pi x?>b</p>", "P0[R:a|R:b]"},
        {"unknown containers are descended into",
         "<div><table><tr><td><p><span>s</span></p></td></tr></table></div>", "P0[R:s]"},
        {"white-space-only paragraph holds a blank", "<body><p> </p></body>", "P0[R: ]"},
        {"root without children", "<html/>", ""},
        {"empty text", "", std::nullopt},
        {"nothing left after the clean-up", "<br>", std::nullopt},
        {"not XML at all", "plain text", std::nullopt},
        {"unclosed paragraph", "<body><p>a</body>", std::nullopt},
    };
    // On failure blocks must be "" because render's model starts empty and nothing is added to it.
    for (const auto& test : cases) {
        const Rendered rendered = render(test.html);
        EXPECT_EQ(rendered.converted, test.blocks.has_value()) << test.name;
        EXPECT_EQ(rendered.blocks, test.blocks.value_or("")) << test.name;
        if (test.blocks) {
            // Successful conversions print nothing, so a stray warning or trace fails the case.
            EXPECT_EQ(rendered.standardError, "") << test.name;
        } else {
            // The code may be negative, hence the optional minus sign.
            EXPECT_TRUE(QRegularExpression("^Error while loading html: .+, code: -?[0-9]+\n$")
                            .match(rendered.standardError)
                            .hasMatch())
                << test.name << ": " << rendered.standardError.toStdString();
        }
    }
}

// The link base comes from the locale argument, not from LocalizedStrings' current locale, which
// is deliberately set to something else. Both the fragment "#top" and the text "ch.html" of the
// anchor without href are appended directly to the chosen policy address.
TEST(HtmlRichText, RelativeLinksFollowTheGivenLocaleNotTheUiLanguage) {
    const struct {
        int given;
        int uiLanguage;
        const char* code;
    } cases[] = {
        {9, 0, "zh-CN"}, // zh_TW reads the Simplified Chinese policy
        {1, 11, "DE"},
        {0, 1, "EN"},
    };
    LocalizedStrings& strings = LocalizedStrings::instance();
    // The global locale is restored after the loop; the loop only uses EXPECT, so the restore is
    // always reached and later tests see the old locale.
    const int previous = strings.locale();
    for (const auto& test : cases) {
        strings.setLocale(test.uiLanguage);
        const Rendered rendered =
            render("<p><a href=\"#top\">top</a><a>ch.html</a></p>", test.given);
        const QString policy =
            QString("https://www.velmora.example/landing/lumo-policy/policy-%1.html")
                .arg(test.code);
        EXPECT_EQ(rendered.blocks,
                  "P0[A(" + policy + "#top):top|A(" + policy + "ch.html):ch.html]");
    }
    strings.setLocale(previous);
}

TEST(HtmlRichText, FailedLoadLeavesTheSinkAsItWas) {
    RichTextModel model;
    model.openParagraph(8);
    model.appendRun("kept", normalFontWeight, false);
    testing::internal::CaptureStderr();
    {
        // "<hr>" without attributes is left unclosed by the clean-up, so this load fails.
        HtmlRichTextConverter converter(model, u"<p>a<hr>b</p>", english);
        EXPECT_FALSE(converter.convert());
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error while loading html: "),
              std::string::npos);
    // The paragraph at indent 8 holding "kept" survives the failed conversion untouched.
    EXPECT_EQ(describe(model), "P8[R:kept]");

    // A loaded document replaces what was there.
    HtmlRichTextConverter converter(model, u"<p>new</p>", english);
    EXPECT_TRUE(converter.convert());
    EXPECT_EQ(describe(model), "P0[R:new]");

    // renderHtml clears first, whatever happens next.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(renderHtml(model, u"<p>", english));
    testing::internal::GetCapturedStderr();
    // A block count of 0 shows the clearing happened although "<p>" alone cannot load.
    EXPECT_EQ(model.blockCount(), 0);
}

// Tracing is turned on by LUMO_HTML_TRACE when converting; each appended run prints "Appending: "
// and its text with no line feed, here for "one" and the bold "two". The variable is unset right
// after so no other test is traced.
TEST(HtmlRichText, AppendedRunsAreTracedOnlyOnRequest) {
    const QString html = "<p>one<b>two</b></p>";
    EXPECT_EQ(render(html).standardError, "");
    qputenv("LUMO_HTML_TRACE", "1");
    const Rendered traced = render(html);
    qunsetenv("LUMO_HTML_TRACE");
    EXPECT_EQ(traced.standardError, "Appending: oneAppending: two");
}

// The clean-up as the four expressions would do it run over the whole text.
QString referenceCleanUp(QString text) {
    using Re = QRegularExpression;
    // Matches br tags in any case with optional blanks and slash but no attributes.
    static const Re lineBreak("<\\s*br\\s*/?\\s*>", Re::CaseInsensitiveOption);
    // Group 2 needs a blank, then anything up to a final character that is neither '/' nor blank,
    // so "<hr>" and "<hr class=x >" stay as they are. The lazy part ends at the earliest possible
    // '>', even inside a quoted value (alt='a>b'). The final class admits '>', so "<img a />>"
    // becomes "<img a />/>".
    static const Re voidElement(
        "<\\s*(meta|link|img|hr|input|source|track|area|base|col|embed|param|wbr)"
        "(\\s[^>]*?[^/\\s])>",
        Re::CaseInsensitiveOption);
    // An ampersand is escaped unless it starts a decimal reference, a lower-case-x hexadecimal
    // reference, or a name of at least two characters ended by ';': "&a;", "&#X1f;" and "&#;" are
    // escaped, while "&ab;" and "&x1;" stay.
    static const Re ampersand("&(?!#[0-9]+;|#x[0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]+;)");
    static const Re nonBreakingSpace("&nbsp;", Re::CaseInsensitiveOption);
    text.replace(lineBreak, "\n");
    text.replace(voidElement, "<\\1\\2/>");
    text.replace(ampersand, "&amp;");
    text.replace(nonBreakingSpace, "&#160;");
    return text;
}

// Each case checks cleanUpHtml and the reference against the same expectation, which pins both
// down. "<col\na>" is closed because the line feed counts as the required blank, while "<image a>"
// and "<imgx a>" do not match any void name.
TEST(HtmlCleanUp, RewritesLineBreaksVoidElementsAndAmpersands) {
    const struct {
        QString html;
        QString cleaned;
    } cases[] = {
        {"a<br>b<BR/>c< br / >d<br class=\"x\">", "a\nb\nc\nd<br class=\"x\">"},
        {"<img src=\"a.png\"><IMG\tsrc=x alt='a>b'>",
         "<img src=\"a.png\"/><IMG\tsrc=x alt='a/>b'>"},
        {"<meta charset=\"utf-8\"/><meta a=1 /><hr><hr class=x ><link rel=\"s\">",
         "<meta charset=\"utf-8\"/><meta a=1 /><hr><hr class=x ><link rel=\"s\"/>"},
        {"<img a />>", "<img a />/>"},
        {"<image a><imgx a><col\na>", "<image a><imgx a><col\na/>"},
        {"& &a; &ab; &#1; &#x1f; &#X1f; &#; &x1;", "&amp; &amp;a; &ab; &#1; &#x1f; &amp;#X1f; "
                                                   "&amp;#; &x1;"},
        {"&nbsp;&NbSp;&nbsp", "&#160;&#160;&amp;nbsp"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(cleanUpHtml(test.html), test.cleaned) << test.html.toStdString();
        EXPECT_EQ(referenceCleanUp(test.html), test.cleaned) << test.html.toStdString();
    }
}

// The void-element step does not run the expression over the whole text; random markup must
// come out exactly as if it did.
TEST(HtmlCleanUp, MatchesTheWholeTextExpressionsOnRandomMarkup) {
    // The pieces mix tag names, brackets, slashes, blanks, quotes and reference characters, so
    // random strings often hit partial matches of all four expressions; ">" is listed twice to
    // make it more frequent.
    const char* const pieces[] = {"<", ">",  ">",  "/", " ",    "\t", "img", "IMG",  "hr", "a",
                                  "=", "\"", "br", "x", "meta", "&",  ";",   "nbsp", "#"};
    // A fixed seed makes every run try the same strings, so a failing input reproduces.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    for (int round = 0; round < 30000; ++round) {
        QString html;
        for (int count = length(random); count > 0; --count)
            html += pieces[piece(random)];
        // ASSERT stops at the first disagreement and prints the input that caused it.
        ASSERT_EQ(cleanUpHtml(html), referenceCleanUp(html)) << html.toStdString();
    }
}

// Unclosed void elements must not make the clean-up rescan the rest of the text from each of
// them, with the expression JIT or without it (checked in a second run of this test).
TEST(HtmlCleanUp, UnclosedVoidElementsTakeLinearTime) {
    // Ten times, 20000 "<img a" without a '>' followed by "/>". No match exists, so the text must
    // come back unchanged, but a scan from each of the 200000 starts to the next '>' would be
    // quadratic.
    const QString html = (QString("<img a").repeated(20000) + "/>").repeated(10);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(cleanUpHtml(html), html);
    EXPECT_LT(timer.elapsed(), 5000);
    // The child run sets the variable, so inside it this check returns early instead of starting
    // yet another process.
    if (qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        return;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_ENABLE_REGEXP_JIT", "0");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The same executable reruns only this test, with JIT turned off by its environment.
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=HtmlCleanUp.UnclosedVoidElementsTakeLinearTime"});
    // A hang is killed after 60 seconds and counts as a failure. Exit code 0 means the child's own
    // timing check passed; otherwise its merged output is printed.
    const bool finished = run.waitForFinished(60000);
    if (!finished)
        run.kill();
    EXPECT_TRUE(finished);
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
}

// A policy-like document of about `size` characters.
QString largeDocument(qsizetype size) {
    QString html = "<html><body>";
    // The loop stops only once size is reached, so the result can exceed size by up to one section
    // plus the closing tags.
    for (int section = 0; html.size() < size; ++section) {
        html += QString("<h2>Section %1</h2><p>Text of &quot;section&quot; %1 &amp; more, with "
                        "<a href=\"#s%1\">a link</a>.</p><ul><li>first</li><li>second</li></ul>")
                    .arg(section);
    }
    return html + "</body></html>";
}

TEST(HtmlRichText, HostileDocumentsEndQuickly) {
    QString laughs = "<!DOCTYPE html [<!ENTITY l0 \"lollollollollollollollollollol\">";
    for (int level = 1; level <= 9; ++level)
        laughs += QString("<!ENTITY l%1 \"%2\">")
                      .arg(level)
                      .arg(QString("&l%1;").arg(level - 1).repeated(10));
    laughs += "]><html><p>&l9;</p></html>";
    const QString bigEntity = "<!DOCTYPE html [<!ENTITY e \"" + QString(4000, 'x') + "\">]>";

    // The 50 MB inputs are far past maxHtmlLength. The unclosed img case is 6 × (maxHtmlLength/6 −
    // 2) + 2 characters, about ten under the limit, so it must be stopped by cost rather than
    // size.
    const struct {
        const char* name;
        QString html;
    } cases[] = {
        {"50 MB of text", "<p>" + QString(50 << 20, 'x') + "</p>"},
        {"50 MB of nested tags", QString("<p>").repeated((50 << 20) / 3)},
        {"void elements that never close, just below the size limit",
         QString("<img a").repeated(HtmlRichTextConverter::maxHtmlLength / 6 - 2) + "/>"},
        {"100000 nested elements",
         QString("<div>").repeated(100000) + "x" + QString("</div>").repeated(100000)},
        {"entity expanding a billion times", laughs},
        {"entities expanding in text", bigEntity + "<p>" + QString("&e;").repeated(20000) + "</p>"},
        {"entities expanding in an attribute",
         bigEntity + "<p><a href=\"" + QString("&e;").repeated(20000) + "\">x</a></p>"},
    };
    for (const auto& test : cases) {
        QElapsedTimer timer;
        timer.start();
        // Each case must fail, leave the model empty, report a load error and finish within ten
        // seconds.
        const Rendered rendered = render(test.html);
        EXPECT_FALSE(rendered.converted) << test.name;
        EXPECT_EQ(rendered.blocks, "") << test.name;
        EXPECT_TRUE(rendered.standardError.startsWith("Error while loading html: ")) << test.name;
        EXPECT_LT(timer.elapsed(), 10000) << test.name;
    }

    // A large document that is well formed converts in full.
    QElapsedTimer timer;
    timer.start();
    RichTextModel model;
    // Aiming 1000 characters under the limit leaves room for the last section and the closing
    // tags.
    const QString large = largeDocument(HtmlRichTextConverter::maxHtmlLength - 1000);
    ASSERT_TRUE(renderHtml(model, large, english));
    // Four blocks per section: the heading, the paragraph and the two list items.
    EXPECT_EQ(model.blockCount(), large.count("<h2>") * 4);
    EXPECT_LT(timer.elapsed(), 20000);
}

// In a QTextDocument, the list item's indent becomes textIndent 8, the br becomes
// QChar::LineSeparator inside one block, and semibold is weight 600. Only web and mail targets
// become anchors; the file link keeps the link look but gets no href. The space in the web address
// appears percent-encoded in anchorHref.
TEST(TextDocumentSink, BuildsParagraphsRunsAndAnchors) {
    QTextDocument document;
    TextDocumentSink sink(document);
    ASSERT_TRUE(
        renderHtml(sink,
                   u"<body><ul><li>Item</li></ul>"
                   u"<p><b>Bold</b> <em>it</em> a<br/>b <a href=\"https://www.velmora.example/"
                   u"a b\">web</a> <a href=\"mailto:x@velmora.example\">mail</a> "
                   u"<a href=\"file:///x\">none</a></p></body>",
                   english));
    EXPECT_EQ(sink.blockCount(), 2);
    ASSERT_EQ(document.blockCount(), 2);

    const QTextBlock item = document.firstBlock();
    EXPECT_EQ(item.blockFormat().textIndent(), 8.0);
    EXPECT_EQ(item.text(), "\u2022 Item");
    const QTextBlock paragraph = item.next();
    EXPECT_EQ(paragraph.blockFormat().textIndent(), 0.0);
    EXPECT_EQ(paragraph.text(), QString("Bold it a") + QChar::LineSeparator + "b web mail none");

    std::map<QString, QTextCharFormat> formats;
    // Fragments are keyed by their text; each styled word differs in format from its neighbours,
    // so it is its own fragment.
    for (auto fragment = paragraph.begin(); !fragment.atEnd(); ++fragment)
        formats[fragment.fragment().text()] = fragment.fragment().charFormat();
    EXPECT_EQ(formats["Bold"].fontWeight(), 600);
    EXPECT_FALSE(formats["Bold"].isAnchor());
    EXPECT_TRUE(formats["it"].fontItalic());
    EXPECT_EQ(formats["it"].fontWeight(), 400);
    for (const QString link : {"web", "mail", "none"}) {
        const QTextCharFormat& format = formats[link];
        EXPECT_EQ(format.fontWeight(), 600) << link.toStdString();
        EXPECT_EQ(format.foreground().color(), QColor::fromRgba(0xFF00AAFF)) << link.toStdString();
        // The underline property must be present, not merely default, and set to no underline.
        EXPECT_TRUE(format.hasProperty(QTextFormat::TextUnderlineStyle)) << link.toStdString();
        EXPECT_EQ(format.underlineStyle(), QTextCharFormat::NoUnderline) << link.toStdString();
    }
    EXPECT_TRUE(formats["web"].isAnchor());
    EXPECT_EQ(formats["web"].anchorHref(), "https://www.velmora.example/a%20b");
    EXPECT_TRUE(formats["mail"].isAnchor());
    EXPECT_EQ(formats["mail"].anchorHref(), "mailto:x@velmora.example");
    EXPECT_FALSE(formats["none"].isAnchor());

    // A new document replaces the old one.
    ASSERT_TRUE(renderHtml(sink, u"<p>again</p>", english));
    // The old two blocks are gone; only the new paragraph remains.
    EXPECT_EQ(sink.blockCount(), 1);
    EXPECT_EQ(document.toPlainText(), "again");
}

// 30000 repetitions put 60000 runs into one paragraph; appending each run must not cost time
// proportional to what the paragraph already holds.
TEST(TextDocumentSink, LongParagraphsBuildInLinearTime) {
    const QString html = "<p>" + QString("word <b>b</b> ").repeated(30000) + "</p>";
    QTextDocument document;
    TextDocumentSink sink(document);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(renderHtml(sink, html, english));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(document.blockCount(), 1);
    // Each repetition contributes seven characters: "word ", the bold "b" and a space.
    EXPECT_EQ(document.characterCount(), 30000 * 7 + 1); // and the closing paragraph separator
}

} // namespace
} // namespace lumo
