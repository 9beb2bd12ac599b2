/*
 * Tests how localized texts are split into typed pieces (plain, bold, span, link) from "<<...>>"
 * link markers and <b>/<span> tags. Each case loads a text for one UI locale through localizedText
 * and parses it with parseLinkedText, which caps the number of links, or with parseShareDataText.
 * The resulting TextPieces are compared with an expected list. appendLinkedText is also driven
 * step by step: each call returns the offset to pass to the next one, or nullopt once no complete
 * link follows. Texts with broken or missing markup must come out as plain pieces and never read
 * past the text.
 */
#include "core/localized_strings.h"
#include "documents/link_markup.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace lumo {

// gtest finds this PrintTo through the TextPiece's namespace and uses it to print failing values.
// The kinds array is indexed by the enum's integer value, so its names are only right while
// PieceKind counts plain, bold, span, link from zero.
void PrintTo(const TextPiece& piece, std::ostream* out) {
    static const char* const kinds[] = {"plain", "bold", "span", "link"};
    *out << kinds[int(piece.kind)] << " \"" << piece.text.toStdString() << '"';
}

namespace {

using namespace Qt::StringLiterals;
using Kind = PieceKind;

// One table row: a name for SCOPED_TRACE, the locale index handed to setLocale, the text to load,
// and the pieces it must parse into.
struct LocaleText {
    const char* name;
    int locale;
    TextId id;
    TextPieces expected;
};

// LocalizedStrings is a shared singleton, so the locale is switched only for the one lookup and
// then set back to 0. Later cases and tests then start from the same locale whatever order they
// run in.
QString localizedText(int locale, TextId id) {
    LocalizedStrings::instance().setLocale(locale);
    QString value = LocalizedStrings::instance().text(id);
    LocalizedStrings::instance().setLocale(0);
    return value;
}

// The German and Japanese rows show that plain words may follow the last link. The Japanese row
// shows that links may be separated by punctuation alone, with no blank.
TEST(LinkMarkup, NotesAndExpiredTextsKeepTheirWordsAroundTheLinks) {
    const LocaleText cases[] = {
        {"English note",
         0,
         TextId::agreementSentence,
         {{Kind::plain, u"By clicking \"Next\" you agree to "_s},
          {Kind::link, u"EULA"_s},
          {Kind::plain, u", "_s},
          {Kind::link, u"Privacy Policy"_s},
          {Kind::plain, u" and "_s},
          {Kind::link, u"Terms of Service"_s}}},
        {"French note",
         2,
         TextId::agreementSentence,
         {{Kind::plain, u"En cliquant sur «\u00A0Suivant\u00A0», vous acceptez le "_s},
          {Kind::link, u"CLUF"_s},
          {Kind::plain, u", la "_s},
          {Kind::link, u"Politique de confidentialité"_s},
          {Kind::plain, u" et les "_s},
          {Kind::link, u"Conditions d'utilisation"_s}}},
        {"German note, words after the last link",
         1,
         TextId::agreementSentence,
         {{Kind::plain, u"Durch Klicken auf „Weiter“ stimmen Sie der "_s},
          {Kind::link, u"EULA"_s},
          {Kind::plain, u", der "_s},
          {Kind::link, u"Datenschutzrichtlinie"_s},
          {Kind::plain, u" und den "_s},
          {Kind::link, u"Nutzungsbedingungen"_s},
          {Kind::plain, u" zu "_s}}},
        {"Japanese note, no blank between the links",
         7,
         TextId::agreementSentence,
         {{Kind::plain, u"[次へ]をクリックすると、"_s},
          {Kind::link, u"使用許諾契約書"_s},
          {Kind::plain, u"、"_s},
          {Kind::link, u"プライバシー ポリシー"_s},
          {Kind::plain, u"、および"_s},
          {Kind::link, u"利用規約"_s},
          {Kind::plain, u"に同意したものとみなされます"_s}}},
        {"German expired text",
         1,
         TextId::installerExpired,
         {{Kind::plain, u"Dieses Installationsprogramm ist abgelaufen. Bitte laden Sie die "
                        u"neueste Installer-Version "_s},
          {Kind::link, u"hier"_s},
          {Kind::plain, u" herunter und installieren Sie sie."_s}}},
    };
    for (const LocaleText& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Agreement sentences carry three links and the expired text one. This count is passed as
        // the most links parseLinkedText may take.
        const int links = testCase.id == TextId::installerExpired ? 1 : 3;
        EXPECT_EQ(parseLinkedText(localizedText(testCase.locale, testCase.id), links),
                  testCase.expected);
    }
}

// Walks every locale index from 0 to uiLocaleCount - 1, for both texts. Each parse must yield
// exactly the expected number of links, and no piece may still hold "<<" or ">>". A translation
// with a missing or extra marker fails here.
TEST(LinkMarkup, EveryShippedNoteHasThreeLinksAndEveryExpiredTextOne) {
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        SCOPED_TRACE(locale);
        for (const auto& [id, links] :
             {std::pair{TextId::agreementSentence, 3}, std::pair{TextId::installerExpired, 1}}) {
            const TextPieces pieces = parseLinkedText(localizedText(locale, id), links);
            EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                                    [](const TextPiece& p) { return p.kind == Kind::link; }),
                      links);
            for (const TextPiece& piece : pieces)
                EXPECT_FALSE(piece.text.contains(u"<<"_s) || piece.text.contains(u">>"_s))
                    << piece.text.toStdString();
        }
    }
}

// In "a <<b>> c <<d>>" each call returns the offset where the link's closing ">>" starts: 5 after
// "b", 13 after "d". Passing that offset back makes the next call begin its plain text two
// characters later, so " c " is read from offset 7 to 9.
TEST(LinkMarkup, StepwiseLinksStartPastThePreviousEnd) {
    TextPieces pieces;
    const QString text = u"a <<b>> c <<d>>"_s;
    const std::optional<qsizetype> first = appendLinkedText(pieces, text, 0);
    ASSERT_EQ(first, std::optional<qsizetype>(5));
    const std::optional<qsizetype> second = appendLinkedText(pieces, text, *first);
    ASSERT_EQ(second, std::optional<qsizetype>(13));
    // From 13 only the closing marker is left, so the call returns nullopt and appends nothing.
    EXPECT_EQ(appendLinkedText(pieces, text, *second), std::nullopt);
    const TextPieces expected = {{Kind::plain, u"a "_s},
                                 {Kind::link, u"b"_s},
                                 {Kind::plain, u" c "_s},
                                 {Kind::link, u"d"_s}};
    EXPECT_EQ(pieces, expected);
}

// With maxLinks 1, "<<a>><<b>>" keeps the second link as plain text, markers included. "<<a>>>"
// closes at the first ">>", leaving ">" plain. "<<>>" gives an empty link piece rather than no
// piece, and a ">>" seen before any "<<" leaves the text plain.
TEST(LinkMarkup, LinkedTextsWithoutCompleteMarkersStayPlain) {
    const struct {
        const char* text;
        int maxLinks;
        TextPieces expected;
    } cases[] = {
        {"", 3, {}},
        {"no markers at all", 3, {{Kind::plain, u"no markers at all"_s}}},
        {"opened <<but never closed", 3, {{Kind::plain, u"opened <<but never closed"_s}}},
        {"closed >> before <<opened", 1, {{Kind::plain, u"closed >> before <<opened"_s}}},
        {"<<", 3, {{Kind::plain, u"<<"_s}}},
        {">>", 3, {{Kind::plain, u">>"_s}}},
        {"<<>>", 3, {{Kind::link, QString()}}},
        {"<<only>>", 3, {{Kind::link, u"only"_s}}},
        {"one <<link>> then <<half",
         3,
         {{Kind::plain, u"one "_s}, {Kind::link, u"link"_s}, {Kind::plain, u" then <<half"_s}}},
        {"<<a>><<b>>", 1, {{Kind::link, u"a"_s}, {Kind::plain, u"<<b>>"_s}}},
        {"<<a>>>", 3, {{Kind::link, u"a"_s}, {Kind::plain, u">"_s}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(parseLinkedText(QString::fromUtf8(testCase.text), testCase.maxLinks),
                  testCase.expected);
    }
    TextPieces untouched;
    // 6 is the length of "x<<y>>". Offsets at or past the end, and negative ones, return nullopt
    // without touching the pieces.
    EXPECT_EQ(appendLinkedText(untouched, u"x<<y>>", 6), std::nullopt);
    EXPECT_EQ(appendLinkedText(untouched, u"x<<y>>", 100), std::nullopt);
    EXPECT_EQ(appendLinkedText(untouched, u"x<<y>>", -1), std::nullopt);
    EXPECT_TRUE(untouched.empty());
}

// A share text holds a bold phrase, a greyed span phrase and one link, and their order differs by
// locale. When the link sits inside the span, as in French, the span is cut into two span pieces
// around the link.
TEST(LinkMarkup, ShareTextsInBothMarkerOrders) {
    const LocaleText cases[] = {
        {"English: the link follows the greyed phrase",
         0,
         TextId::shareDataOffer,
         {{Kind::plain, u"Share with VELMORA your usage data to enable a "_s},
          {Kind::bold, u"customized experience"_s},
          {Kind::plain, u" and help VELMORA improve Lumo. "_s},
          {Kind::span, u"Read the VELMORA Lumo"_s},
          {Kind::plain, u" "_s},
          {Kind::link, u"Privacy Policy Statement"_s},
          {Kind::plain, u" "_s}}},
        {"French: the link sits inside the greyed phrase",
         2,
         TextId::shareDataOffer,
         {{Kind::plain, u"Partagez vos données d'utilisation avec VELMORA pour bénéficier "
                        u"d'une "_s},
          {Kind::bold, u"expérience personnalisée"_s},
          {Kind::plain, u" et aider VELMORA à améliorer Lumo. "_s},
          {Kind::span, u"Lire la "_s},
          {Kind::link, u"Politique de confidentialité"_s},
          {Kind::span, u" de VELMORA Lumo"_s}}},
        {"German: the link ends the text",
         1,
         TextId::shareDataOffer,
         {{Kind::plain, u"Teilen Sie Ihre Nutzungsdaten mit VELMORA, um ein "_s},
          {Kind::bold, u"individuelles Erlebnis"_s},
          {Kind::plain, u" zu ermöglichen und VELMORA bei der Verbesserung von Lumo zu "
                        u"helfen. "_s},
          {Kind::span, u"Lesen Sie die"_s},
          {Kind::plain, u" "_s},
          {Kind::link, u"Datenschutzerklärung von VELMORA Lumo"_s}}},
    };
    for (const LocaleText& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(parseShareDataText(localizedText(testCase.locale, testCase.id)),
                  testCase.expected);
    }
    // Over every locale exactly one link must come out, and the joined plainText must hold no '<'
    // or '>'. Any tag or marker that escaped parsing would show up here.
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        const TextPieces pieces = parseShareDataText(localizedText(locale, TextId::shareDataOffer));
        EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                                [](const TextPiece& p) { return p.kind == Kind::link; }),
                  1)
            << locale;
        EXPECT_FALSE(plainText(pieces).contains(u'<') || plainText(pieces).contains(u'>'))
            << locale;
    }
}

// A closing tag with no opening one is dropped and its neighbours kept, so "closing  before "
// keeps both blanks. An unclosed span runs to the end of the text, continuing after a link. A lone
// "<b>" yields no pieces, a cut-off "</span" stays plain, and tags inside a link stay as link
// text.
TEST(LinkMarkup, ShareTextsOfOtherShapesNeverReadOutsideTheText) {
    const struct {
        const char* text;
        TextPieces expected;
    } cases[] = {
        {"", {}},
        {"no markup", {{Kind::plain, u"no markup"_s}}},
        // The link before the greyed phrase and the bold words.
        {"<<link>> <span>grey</span> <b>bold</b>",
         {{Kind::link, u"link"_s},
          {Kind::plain, u" "_s},
          {Kind::span, u"grey"_s},
          {Kind::plain, u" "_s},
          {Kind::bold, u"bold"_s}}},
        {"closing </b> before <b>opening",
         {{Kind::plain, u"closing  before "_s}, {Kind::bold, u"opening"_s}}},
        {"<span>unclosed grey <<link>> more",
         {{Kind::span, u"unclosed grey "_s}, {Kind::link, u"link"_s}, {Kind::span, u" more"_s}}},
        {"lone >> and <<open", {{Kind::plain, u"lone >> and <<open"_s}}},
        {"<b>", {}},
        {"</span", {{Kind::plain, u"</span"_s}}},
        // Inside a link only the link counts.
        {"<<a <b>x</b> b>>", {{Kind::link, u"a <b>x</b> b"_s}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(parseShareDataText(QString::fromUtf8(testCase.text)), testCase.expected);
    }
}

} // namespace
} // namespace lumo
