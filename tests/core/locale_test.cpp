/*
 * Tests how language tags map to UI locale indexes and back to names, and how the startup locale
 * is chosen. A language from the quiet-parameters file decides alone; otherwise the user's
 * languages are tried in order and the first that maps wins. Because the UI locale is
 * process-wide, the fixture resets it to 0 around each case and raises the log level to Debug to
 * read the decision lines.
 */
#include "core/locale.h"

#include "core/folders.h"
#include "core/localized_strings.h"
#include "core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every log line below is at level 1 or 2; the UI locale is process-wide, so it is reset.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger opens its file on first use; the folder must exist by then.
        lumo::ensureLogsDir();
        ASSERT_TRUE(lumo::Logger::instance().isOpen());
        previousLevel = lumo::Logger::instance().level();
        lumo::Logger::instance().setLevel(lumo::Debug);
        // Every case starts from English, index 0.
        lumo::LocalizedStrings::instance().setLocale(0);
    }
    void TearDown() override {
        lumo::LocalizedStrings::instance().setLocale(0);
        lumo::Logger::instance().setLevel(previousLevel);
    }

    int previousLevel = lumo::Info;
};

TEST_F(LocaleTest, TagsThatMap) {
    // Dash and underscore separators both work, and script subtags are accepted for both Chinese
    // tables; index 9 only covers Taiwan.
    const std::pair<QString, int> cases[] = {
        {u"en-US"_s, 0},
        {u"de-DE"_s, 1},
        {u"fr-FR"_s, 2},
        {u"es-ES"_s, 3},
        {u"it-IT"_s, 4},
        {u"pt-PT"_s, 5},
        {u"ko-KR"_s, 6},
        {u"ja-JP"_s, 7},
        {u"ru-RU"_s, 8},
        {u"zh-TW"_s, 9},
        {u"zh-Hant-TW"_s, 9},
        {u"zh-CN"_s, 10},
        {u"zh-Hans-CN"_s, 10},
        {u"uk-UA"_s, 11},
        // Underscore forms, as locale names and quiet-parameters files write them.
        {u"de_DE"_s, 1},
        {u"zh_Hant_TW"_s, 9},
        {u"zh_Hans_CN"_s, 10},
        {u"uk_UA"_s, 11},
        // Any other Chinese variant gets the Simplified Chinese texts.
        {u"zh-HK"_s, 10},
        {u"zh-Hant-HK"_s, 10},
        {u"zh_HK"_s, 10},
        {u"zh"_s, 10},
    };
    lumo::test::LogCapture log;
    for (const auto& [tag, index] : cases)
        EXPECT_EQ(lumo::localeIndexFromTag(tag), std::optional<int>(index)) << tag.toStdString();
    // A tag that maps must not log a not-found line.
    EXPECT_FALSE(log.text().contains(u"wasn't found"_s));
}

TEST_F(LocaleTest, TagsThatDoNotMapAreLoggedAsGiven) {
    // Matching is exact and case-sensitive: a lowercase region, another region, a bare language, a
    // leading blank, a prefix, the pseudo-locale and an empty tag all fail.
    const QString cases[] = {
        u"EN-us"_s, u"en-us"_s, u"en-GB"_s, u"en"_s,     u"de"_s,     u"en_FAKE"_s,
        u"de_AT"_s, u"z"_s,     QString(),  u" de-DE"_s, u"xzh-CN"_s,
    };
    for (const QString& tag : cases) {
        lumo::test::LogCapture log;
        EXPECT_EQ(lumo::localeIndexFromTag(tag), std::nullopt) << tag.toStdString();
        // The leading space and trailing newline pin the match to one whole message quoting the
        // tag verbatim, and it must appear exactly once.
        EXPECT_EQ(log.text().count(u" Locale '"_s + tag + u"' wasn't found.\n"_s), 1)
            << tag.toStdString();
    }
}

TEST(LocaleName, EveryIndexAndBack) {
    const QString names[] = {
        u"en_US"_s, u"de_DE"_s, u"fr_FR"_s, u"es_ES"_s, u"it_IT"_s, u"pt_PT"_s,   u"ko_KR"_s,
        u"ja_JP"_s, u"ru_RU"_s, u"zh_TW"_s, u"zh_CN"_s, u"uk_UA"_s, u"en_FAKE"_s,
    };
    // There are 13 names, indexes 0 to 12, and 12 is the pseudo-locale. Only 0 to 11 round-trip,
    // because "en_FAKE" does not map back.
    for (int index = 0; index <= 12; ++index)
        EXPECT_EQ(lumo::localeName(index), names[index]) << index;
    // The name handed to other programs must select the same UI language again.
    for (int index = 0; index <= 11; ++index)
        EXPECT_EQ(lumo::localeIndexFromTag(lumo::localeName(index)), std::optional<int>(index));

    // Indexes outside 0 to 12 throw rather than give a name.
    EXPECT_THROW(lumo::localeName(-1), std::out_of_range);
    EXPECT_THROW(lumo::localeName(13), std::out_of_range);
}

struct StartupCase {
    // Label shown by SCOPED_TRACE.
    const char* name;
    // nullopt means no language came from the quiet-parameters file.
    std::optional<QString> quietLanguage;
    QStringList userLanguages;
    // Index of the UI locale expected after the choice.
    int expectedLocale;
    // Messages that must appear in this order.
    QStringList linesInOrder;
    // Texts that must not appear anywhere in the log.
    QStringList absentTexts;
};

TEST_F(LocaleTest, ChooseStartupLocale) {
    // An unknown quiet language keeps locale 0 without consulting the user list. In the user list,
    // the search stops at the first tag that maps, so de-DE after fr-FR is never checked.
    const StartupCase cases[] = {
        {"quiet language wins over the user's",
         u"ru_RU"_s,
         {u"fr-FR"_s},
         8,
         {u"Setting locale from json file: ru_RU."_s},
         {u"Checking user locale"_s}},
        {"unknown quiet language keeps the default and ignores the user's",
         u"EN-us"_s,
         {u"fr-FR"_s},
         0,
         {u"Locale 'EN-us' wasn't found."_s},
         {u"Checking user locale"_s, u"Setting locale from json file"_s}},
        {"pseudo-locale is not a quiet language",
         u"en_FAKE"_s,
         {},
         0,
         {u"Locale 'en_FAKE' wasn't found."_s},
         {u"Setting locale from json file"_s}},
        {"first user language that maps wins",
         std::nullopt,
         {u"en-GB"_s, u"fr-FR"_s, u"de-DE"_s},
         2,
         {u"Checking user locale: en-GB."_s, u"Locale 'en-GB' wasn't found."_s,
          u"Checking user locale: fr-FR."_s, u"Setting user preffered language: fr-FR."_s},
         {u"de-DE"_s}},
        {"Hong Kong Chinese",
         std::nullopt,
         {u"zh-HK"_s},
         10,
         {u"Setting user preffered language: zh-HK."_s},
         {u"wasn't found"_s}},
        {"Taiwanese Chinese with script",
         std::nullopt,
         {u"zh-Hant-TW"_s, u"zh-Hant"_s},
         9,
         {u"Setting user preffered language: zh-Hant-TW."_s},
         {u"zh-Hant."_s}},
        {"nothing maps",
         std::nullopt,
         {u"en-GB"_s, u"C"_s},
         0,
         {u"Locale 'en-GB' wasn't found."_s, u"Locale 'C' wasn't found."_s},
         {u"Setting user preffered language"_s}},
        {"no preferences at all", std::nullopt, {}, 0, {}, {u"Setting"_s}},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        lumo::LocalizedStrings::instance().setLocale(0);
        lumo::test::LogCapture log;
        lumo::chooseStartupLocale(c.quietLanguage, c.userLanguages);
        EXPECT_EQ(lumo::LocalizedStrings::instance().locale(), c.expectedLocale);

        const QString text = log.text();
        qsizetype position = 0;
        for (const QString& line : c.linesInOrder) {
            // Each line must be a whole message found at or after the end of the previous one, so
            // order is enforced as well as presence.
            const qsizetype found = text.indexOf(u' ' + line + u'\n', position);
            EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n"
                                << text.toStdString();
            if (found >= 0)
                position = found + line.size();
        }
        for (const QString& absent : c.absentTexts)
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString() << "\n"
                                                << text.toStdString();
    }
}

// The chosen language reaches the texts the pages show.
TEST_F(LocaleTest, QuietLanguageSwitchesTheTexts) {
    // ja_JP maps to index 7, whose texts are then served for every id.
    lumo::chooseStartupLocale(u"ja_JP"_s, {});
    EXPECT_EQ(lumo::LocalizedStrings::instance().text(lumo::TextId::next), u"次へ"_s);
}

} // namespace
