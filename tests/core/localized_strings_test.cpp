/*
 * Tests the process-wide LocalizedStrings table. English comes first, setLocale switches every
 * text at once, and each language's table must hold a text for every id with the same markup as
 * English. Helpers extract the markers a text carries and check that they pair up. Out-of-range
 * locale indexes, or display indexes without a name, must end the process with a message naming
 * the index.
 */
#include "core/localized_strings.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using lumo::LocalizedStrings;
using lumo::TextId;
using lumo::TextTable;

const QString& text(TextId id) {
    // Reads through the singleton, so the result depends on whatever locale was set last.
    return LocalizedStrings::instance().text(id);
}

// The UI locale is process-wide; every test leaves it at 0.
class LocalizedStringsTest : public ::testing::Test {
protected:
    void TearDown() override { LocalizedStrings::instance().setLocale(0); }
};

TEST(LocalizedStringsStart, FirstUseIsEnglish) {
    // A fresh process, so that no earlier test has touched the singleton.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe death-test style re-runs the test binary in a child process, so the singleton
    // is new there. The child exits 0 only if the locale is 0 and the title is English.
    EXPECT_EXIT(
        {
            const LocalizedStrings& strings = LocalizedStrings::instance();
            const bool english = strings.locale() == 0 && strings.text(TextId::installerTitle) ==
                                                              u"VELMORA Lumo Installer"_s;
            std::exit(english ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LocalizedStringsTest, EnglishTextsWithMarkupAndQuotes) {
    // English carries bold and span tags, <<...>> link markers, a %1 placeholder and quotation
    // marks; shareDataOffer also ends with a blank.
    const std::pair<TextId, QString> cases[] = {
        {TextId::shareDataOffer,
         u"Share with VELMORA your usage data to enable a <b>customized experience</b> and help "
         u"VELMORA improve Lumo. <span>Read the VELMORA Lumo</span> <<Privacy Policy Statement>> "_s},
        {TextId::agreementSentence,
         u"By clicking \"Next\" you agree to <<EULA>>, <<Privacy Policy>> and <<Terms of Service>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Click \"Next\" to uninstall Lumo v.%1 and install Lumo5."_s},
        {TextId::installerExpired,
         u"This installer has expired. Please download and install the latest installer version "
         u"<<here>>."_s},
        {TextId::dataUsageDetails,
         u"By enabling data usage, VELMORA may collect and process device information for the "
         u"purpose of analytics, to improve our products and services, for support purposes, and "
         u"as otherwise set forth in our Privacy Policy"_s},
        {TextId::installerTitle, u"VELMORA Lumo Installer"_s},
        {TextId::closeInstaller, u"Close Installer"_s},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(text(id), expected) << static_cast<int>(id);
}

TEST_F(LocalizedStringsTest, SampleTranslations) {
    struct Case {
        int locale;
        TextId id;
        QString expected;
    };
    const Case cases[] = {
        {1, TextId::next, u"Weiter"_s},
        {1, TextId::ok, u"OK"_s},
        {1, TextId::installerExpired,
         u"Dieses Installationsprogramm ist abgelaufen. Bitte laden Sie die neueste "
         u"Installer-Version <<hier>> herunter und installieren Sie sie."_s},
        {1, TextId::uninstallOldAndInstall,
         u"Klicken Sie auf „Weiter“, um Lumo v. %1 zu deinstallieren und anschließend Lumo5 zu "
         u"installieren."_s},
        {2, TextId::next, u"Suivant"_s},
        {2, TextId::ok, u"OK"_s},
        {2, TextId::installerExpired,
         u"Ce programme d'installation a expiré. Veuillez télécharger et installer la dernière "
         u"version du programme d'installation <<ici>>."_s},
        {2, TextId::uninstallOldAndInstall,
         u"Cliquez sur «\u00A0Suivant\u00A0» pour désinstaller le logiciel Lumo v.\u00A0%1 et "
         u"installer le logiciel Lumo5."_s},
        {7, TextId::next, u"次へ"_s},
        {7, TextId::ok, u"Ok"_s},
        {7, TextId::installerExpired,
         u"このインストーラーは有効期限が切れています。 最新のインストーラー バージョン "
         u"<<こちら>> をダウンロードしてインストールしてください。"_s},
        {7, TextId::uninstallOldAndInstall,
         u"[次へ]をクリックすると、Lumo v. %1をアンインストールして、Lumo5をインストールします。"_s},
        {10, TextId::next, u"下一步"_s},
        {10, TextId::ok, u"确认"_s},
        {10, TextId::installerExpired,
         u"此安装程序已过期。 请下载并安装最新版本的安装程序<<此处>>。"_s},
        {10, TextId::uninstallOldAndInstall, u"点击“下一步”卸载Lumo v.%1并安装Lumo5。"_s},
    };
    for (const Case& c : cases) {
        LocalizedStrings::instance().setLocale(c.locale);
        // locale() must report the index just set.
        EXPECT_EQ(LocalizedStrings::instance().locale(), c.locale);
        EXPECT_EQ(text(c.id), c.expected) << c.locale << " / " << static_cast<int>(c.id);
    }
}

TEST_F(LocalizedStringsTest, SwitchingBackRestoresEnglish) {
    LocalizedStrings::instance().setLocale(10);
    EXPECT_EQ(text(TextId::ok), u"确认"_s);
    LocalizedStrings::instance().setLocale(0);
    EXPECT_EQ(LocalizedStrings::instance().locale(), 0);
    EXPECT_EQ(text(TextId::ok), u"OK"_s);
}

// What every language's table must hold, whatever its translations: a text for each id, the
// same words for both download steps, and the markup the pages render.
TEST_F(LocalizedStringsTest, EveryLanguageIsCompleteAndKeepsMarkup) {
    // Every index below uiLocaleCount is expected to have a table, and every id below textIdCount
    // a non-empty text.
    for (int locale = 0; locale < lumo::uiLocaleCount; ++locale) {
        SCOPED_TRACE(locale);
        LocalizedStrings::instance().setLocale(locale);
        for (int id = 0; id < lumo::textIdCount; ++id)
            EXPECT_FALSE(text(static_cast<TextId>(id)).isEmpty()) << id;

        // Both download steps show the same words in every language.
        EXPECT_EQ(text(TextId::downloadingPackages1), text(TextId::downloadingPackages2));

        const QString& agreement = text(TextId::agreementSentence);
        EXPECT_EQ(agreement.count(u"<<"_s), 3);
        EXPECT_EQ(agreement.count(u">>"_s), 3);
        const QString& offer = text(TextId::shareDataOffer);
        EXPECT_EQ(offer.count(u"<<"_s), 1);
        EXPECT_EQ(offer.count(u"<b>"_s), 1);
        EXPECT_EQ(offer.count(u"</b>"_s), 1);
        EXPECT_EQ(offer.count(u"<span>"_s), 1);
        EXPECT_EQ(offer.count(u"</span>"_s), 1);
        EXPECT_EQ(text(TextId::installerExpired).count(u"<<"_s), 1);
        EXPECT_EQ(text(TextId::uninstallOldAndInstall).count(u"%1"_s), 1);
    }
}

// The markup of a text in order of appearance: what the renderer has to pair up.
QStringList markupOf(const QString& text) {
    // Markers share no common prefix, so at any position at most one matches. For "a <b>x</b> %1"
    // the result is "<b>", "</b>", "%1".
    static const QStringList markers = {u"<<"_s,     u">>"_s,      u"<b>"_s, u"</b>"_s,
                                        u"<span>"_s, u"</span>"_s, u"%1"_s};
    QStringList found;
    for (qsizetype at = 0; at < text.size();) {
        const auto marker = std::find_if(markers.cbegin(), markers.cend(), [&](const QString& m) {
            return QStringView(text).sliced(at).startsWith(m);
        });
        // No marker starts here, so the scan moves on by one character.
        if (marker == markers.cend()) {
            ++at;
            continue;
        }
        found.append(*marker);
        at += marker->size();
    }
    return found;
}

// Every opening marker is closed by its own closing marker before the text ends, links do not
// nest and enclose at least one character.
bool markupIsBalanced(const QString& text) {
    QStringList open;
    const QStringList markup = markupOf(text);
    for (const QString& marker : markup) {
        // The placeholder takes no part in pairing.
        if (marker == u"%1"_s)
            continue;
        if (marker == u"<<"_s || marker == u"<b>"_s || marker == u"<span>"_s) {
            // A link opened while another link is still open counts as nesting.
            if (marker == u"<<"_s && open.contains(marker))
                return false;
            open.append(marker);
            continue;
        }
        // ">>" closes "<<"; for tags, removing the slash at index 1 turns "</b>" into "<b>" and
        // "</span>" into "<span>".
        const QString opening = marker == u">>"_s ? u"<<"_s : QString(marker).remove(1, 1);
        // A close with nothing open, or one that does not match the latest opening, breaks the
        // balance.
        if (open.isEmpty() || open.takeLast() != opening)
            return false;
    }
    // Nothing may remain open, and an empty link "<<>>" is rejected.
    return open.isEmpty() && !text.contains(u"<<>>"_s);
}

// Translations are checked against the English table: every id translated (a few words are the
// same in some languages), the same markup, and blanks only where the texts want them.
TEST_F(LocalizedStringsTest, EveryTranslationKeepsTheMarkupOfEnglish) {
    // The English texts are copied into a TextTable indexed by id, because the loop below switches
    // the locale away from 0.
    const TextTable english = [] {
        LocalizedStrings::instance().setLocale(0);
        TextTable table;
        for (int id = 0; id < lumo::textIdCount; ++id)
            table[id] = text(static_cast<TextId>(id));
        return table;
    }();

    // (locale, id) pairs whose text is rightly the English word.
    const std::set<std::pair<int, TextId>> sameAsEnglish = {
        {1, TextId::ok}, {2, TextId::ok}, {4, TextId::ok}, {5, TextId::ok},
        {8, TextId::ok}, {3, TextId::no}, {4, TextId::no},
    };
    // (locale, id) pairs that end with one blank; no other text starts or ends with one.
    const std::set<std::pair<int, TextId>> trailingBlank = {
        {0, TextId::shareDataOffer},
        {1, TextId::agreementSentence},
        {5, TextId::agreementSentence},
    };
    // Where the privacy link of the data-sharing offer sits inside the greyed run.
    const std::set<int> linkInsideSpan = {2, 4, 5};

    for (int locale = 0; locale < lumo::uiLocaleCount; ++locale) {
        LocalizedStrings::instance().setLocale(locale);
        for (int id = 0; id < lumo::textIdCount; ++id) {
            const TextId textId = static_cast<TextId>(id);
            const QString& translated = text(textId);
            SCOPED_TRACE(testing::Message() << "locale " << locale << ", id " << id << ": "
                                            << translated.toStdString());
            ASSERT_FALSE(translated.isEmpty());
            if (locale != 0) {
                // A translation may equal English exactly when its pair is listed, and must differ
                // otherwise.
                EXPECT_EQ(translated == english[id], sameAsEnglish.contains({locale, textId}));
            }

            const QStringList markup = markupOf(translated);
            QStringList englishMarkup = markupOf(english[id]);
            EXPECT_TRUE(markupIsBalanced(translated));
            // Counting every '%' also catches stray percent signs beside %1.
            EXPECT_EQ(translated.count(u'%'), english[id].count(u'%'));
            if (textId == TextId::shareDataOffer && linkInsideSpan.contains(locale))
                englishMarkup = {u"<b>"_s, u"</b>"_s, u"<span>"_s, u"<<"_s, u">>"_s, u"</span>"_s};
            EXPECT_EQ(markup.join(u' ').toStdString(), englishMarkup.join(u' ').toStdString());

            // No text may start with a blank or hold two blanks in a row.
            EXPECT_FALSE(translated.front().isSpace());
            EXPECT_FALSE(translated.contains(u"  "_s));
            if (trailingBlank.contains({locale, textId})) {
                // A listed pair ends with exactly one blank, not more.
                EXPECT_TRUE(translated.endsWith(u' '));
                EXPECT_FALSE(translated.chopped(1).back().isSpace());
            } else {
                EXPECT_FALSE(translated.back().isSpace());
            }
        }
    }
}

// Both Chinese tables write Cancel, Next, Finish, No, Yes and Minimize alike, and nothing else:
// a table copied from the other script would show here.
TEST_F(LocalizedStringsTest, ChineseTablesShareOnlyTheCommonWords) {
    const std::set<TextId> shared = {TextId::cancel, TextId::next, TextId::finish,
                                     TextId::no,     TextId::yes,  TextId::minimize};
    LocalizedStrings& strings = LocalizedStrings::instance();
    for (int id = 0; id < lumo::textIdCount; ++id) {
        const TextId textId = static_cast<TextId>(id);
        // Index 9 is the Traditional table and 10 the Simplified; each id is read from both.
        strings.setLocale(9);
        const QString traditional = strings.text(textId);
        strings.setLocale(10);
        // The two texts must be equal for the listed words and differ for every other id.
        EXPECT_EQ(traditional == strings.text(textId), shared.contains(textId)) << id;
    }
}

TEST(LanguageDisplayName, NamesOfEveryIndex) {
    EXPECT_EQ(lumo::languageDisplayName(0), u"English (American English)"_s);
    EXPECT_EQ(lumo::languageDisplayName(2), u"French (Français)"_s);
    EXPECT_EQ(lumo::languageDisplayName(6), u"Korean (한국어)"_s);
    EXPECT_EQ(lumo::languageDisplayName(9), u"Traditional Chinese (漢語)"_s);
    EXPECT_EQ(lumo::languageDisplayName(10), u"Simplified Chinese (汉语)"_s);
    EXPECT_EQ(lumo::languageDisplayName(12), u"English FAKE"_s);

    QSet<QString> distinct;
    // Every index below displayLocaleCount must have a name of its own.
    for (int index = 0; index < lumo::displayLocaleCount; ++index)
        distinct.insert(lumo::languageDisplayName(index));
    EXPECT_EQ(distinct.size(), lumo::displayLocaleCount);
}

TEST(LocalizedStringsDeath, IndexesWithoutATableEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Index 12 has a display name but no text table, so setLocale dies on it while
    // languageDisplayName does not.
    EXPECT_DEATH(LocalizedStrings::instance().setLocale(12), "index 12 has no text table");
    EXPECT_DEATH(LocalizedStrings::instance().setLocale(-1), "index -1 has no text table");
    // The display names stop at 12, so 13 and -1 end the process.
    EXPECT_DEATH(lumo::languageDisplayName(13), "index 13 has no display name");
    EXPECT_DEATH(lumo::languageDisplayName(-1), "index -1 has no display name");
}

} // namespace
