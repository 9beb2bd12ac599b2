#include "core/locale.h"
#include "core/localized_strings.h"
#include "tests/ui/drawn_characters.h"
#include "ui/fallback_faces.h"
#include "ui/policy_view.h"
#include "ui/style_builders.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// These run where DejaVu is the only installed font (see fonts_test_main.cpp).
namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

const QString dejaVuSans = u"DejaVu Sans"_s;

// Restores English for the tests that follow.
struct EnglishAfterwards {
    ~EnglishAfterwards() { LocalizedStrings::instance().setLocale(0); }
};

// The carried face that draws the Han, kana and Hangul of UI language `locale`; empty for the
// languages written in Latin or Cyrillic.
QString ownCarriedFace(int locale) {
    const QString name = localeName(locale);
    if (name == u"ja_JP")
        return u"Lumo Fallback JP"_s;
    if (name == u"ko_KR")
        return u"Lumo Fallback KR"_s;
    if (name == u"zh_CN")
        return u"Lumo Fallback SC"_s;
    if (name == u"zh_TW")
        return u"Lumo Fallback TC"_s;
    return {};
}

bool isEastAsian(char32_t character) {
    const auto within = [character](char32_t first, char32_t last) {
        return character >= first && character <= last;
    };
    return within(0x1100, 0x11FF) || within(0x2E80, 0x9FFF) || within(0xAC00, 0xD7AF) ||
           within(0xF900, 0xFAFF) || within(0xFE30, 0xFE4F) || within(0xFF00, 0xFFEF);
}

// The texts of UI language `locale` as the window shows them, line breaks as spaces; makes it
// the UI language.
QStringList textsOf(int locale) {
    LocalizedStrings& strings = LocalizedStrings::instance();
    strings.setLocale(locale);
    QStringList texts;
    for (int id = 0; id < textIdCount; ++id)
        texts << QString(strings.text(static_cast<TextId>(id))).replace(u'\n', u' ');
    return texts;
}

// The characters of `text` that no installed face among `families` has a glyph for, each face
// taken on its own (without the toolkit's fallbacks).
QString uncovered(const QString& text, const QStringList& families) {
    std::vector<QFontMetricsF> faces;
    for (const QString& family : families) {
        if (!QFontDatabase::hasFamily(family))
            continue;
        QFont font;
        font.setFamilies({family});
        font.setStyleStrategy(QFont::NoFontMerging);
        faces.emplace_back(font);
    }
    QString missing;
    for (const char32_t character : text.toUcs4()) {
        const bool drawn = std::any_of(faces.begin(), faces.end(), [&](const QFontMetricsF& face) {
            return face.inFontUcs4(character);
        });
        if (!drawn && !missing.contains(QString::fromUcs4(&character, 1)))
            missing += QString::fromUcs4(&character, 1);
    }
    return missing;
}

QStringList withoutCarriedFaces(QStringList families) {
    for (const QString& carried : fallbackFaces())
        families.removeAll(carried);
    return families;
}

TEST(CarriedFaces, TheSystemFacesAloneLeaveTheEastAsianTextsAsBoxes) {
    EnglishAfterwards english;
    registerFallbackFaces();
    // Qt names the generic families of the font configuration as families of their own.
    const QStringList generic = {u"Monospace"_s, u"Sans Serif"_s, u"Serif"_s};
    for (const QString& family : QFontDatabase::families())
        ASSERT_TRUE(family.startsWith(u"DejaVu") || fallbackFaces().contains(family) ||
                    generic.contains(family))
            << "not a DejaVu-only system: " << family.toStdString();

    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        const QStringList families = uiFontFamilies(locale);
        const QString texts = textsOf(locale).join(u' ');
        const bool eastAsian = !ownCarriedFace(locale).isEmpty();
        EXPECT_EQ(uncovered(texts, withoutCarriedFaces(families)).isEmpty(), !eastAsian)
            << localeName(locale).toStdString();
        EXPECT_EQ(uncovered(texts, families).toStdString(), "") << localeName(locale).toStdString();

        const QString name = languageDisplayName(locale);
        EXPECT_EQ(uncovered(name, withoutCarriedFaces(families)).isEmpty(), !eastAsian)
            << name.toStdString();
        EXPECT_EQ(uncovered(name, families).toStdString(), "") << name.toStdString();
    }
}

TEST(CarriedFaces, EveryTextAndLanguageNameIsDrawnWithoutBoxes) {
    EnglishAfterwards english;
    // A script neither DejaVu nor a carried face has: the check sees a box when there is one.
    EXPECT_EQ(missingGlyphs(u"Ethiopic ሀ"_s, uiFont(12)).toStdString(), "ሀ");

    for (int ui = 0; ui < uiLocaleCount; ++ui) {
        const QStringList texts = textsOf(ui);
        for (const QFont& font : {uiFont(12), uiFont(13, QFont::DemiBold)})
            for (int id = 0; id < textIdCount; ++id)
                EXPECT_EQ(missingGlyphs(texts[id], font).toStdString(), "")
                    << localeName(ui).toStdString() << " text " << id << ": "
                    << texts[id].toStdString();
        for (int name = 0; name < uiLocaleCount; ++name)
            EXPECT_EQ(
                missingGlyphs(languageDisplayName(name), uiFontForLanguage(name, 12)).toStdString(),
                "")
                << "UI " << localeName(ui).toStdString() << ", name "
                << languageDisplayName(name).toStdString();
    }
}

// Han is drawn the way the UI language draws it; Latin, Cyrillic and punctuation keep the
// system's face whatever the language.
void expectFacesOf(const std::vector<DrawnCharacter>& characters, int locale,
                   const QString& where) {
    for (const DrawnCharacter& drawn : characters) {
        // Only a space may go undrawn, where a line breaks.
        if (drawn.family.isEmpty()) {
            EXPECT_EQ(drawn.character, U' ')
                << localeName(locale).toStdString() << ", " << where.toStdString();
            continue;
        }
        const QString expected = isEastAsian(drawn.character) ? ownCarriedFace(locale) : dejaVuSans;
        EXPECT_EQ(drawn.family.toStdString(), expected.toStdString())
            << localeName(locale).toStdString() << ", " << where.toStdString() << ": U+"
            << QString::number(drawn.character, 16).toStdString();
    }
}

TEST(CarriedFaces, EastAsianCharactersTakeTheFaceOfTheLanguageAndTheRestDejaVu) {
    EnglishAfterwards english;
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        const QStringList texts = textsOf(locale);
        for (int id = 0; id < textIdCount; ++id)
            expectFacesOf(drawnCharacters(texts[id], uiFont(12)), locale, u"text %1"_s.arg(id));
    }
}

TEST(CarriedFaces, ThePolicyViewDrawsEveryLanguageWithoutBoxes) {
    EnglishAfterwards english;
    QWidget host;
    host.resize(880, 520);
    host.show();
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        QStringList paragraphs = textsOf(locale);
        paragraphs.removeAll(QString());
        QString html = u"<html><body>"_s;
        for (const QString& paragraph : paragraphs)
            html += u"<p>"_s + paragraph.toHtmlEscaped() + u"</p>"_s;
        html += u"</body></html>"_s;
        // The view takes its document font from the UI language when it is made.
        PolicyView view(&host, true);
        ASSERT_TRUE(view.renderPolicy(html)) << localeName(locale).toStdString();
        view.openPopup();
        QTextDocument* document = view.documentText()->document();
        // Lays every block out, as painting the whole document would.
        ASSERT_GT(document->documentLayout()->documentSize().height(), 0);
        QStringList shown;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty())
                continue;
            shown << block.text();
            const std::vector<DrawnCharacter> characters =
                drawnCharacters(*block.layout(), block.text());
            for (const DrawnCharacter& drawn : characters)
                EXPECT_FALSE(drawn.missing) << localeName(locale).toStdString() << ": U+"
                                            << QString::number(drawn.character, 16).toStdString()
                                            << " in " << block.text().toStdString();
            expectFacesOf(characters, locale, u"policy paragraph"_s);
        }
        EXPECT_EQ(shown.size(), paragraphs.size()) << localeName(locale).toStdString();
    }
}

} // namespace
} // namespace lumo::ui
