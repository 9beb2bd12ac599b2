/*
 * Maps language tags to UI locale indexes and picks the start-up language. localeIndexFromTag
 * tries the tag as given, then with underscores turned into hyphens, then falls back to Simplified
 * Chinese for any tag starting with "zh". chooseStartupLocale feeds it either the quiet-install
 * language or the user's list and passes the first match to LocalizedStrings.
 */
#include "core/locale.h"

#include "core/localized_strings.h"
#include "core/logger.h"

#include <QHash>
#include <array>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

constexpr int simplifiedChineseIndex = 10;

const QHash<QString, int>& tagTable() {
    // Both the short and the script-qualified forms of each Chinese tag map to the same index. The
    // lookup is exact, so "en-us" finds nothing.
    static const QHash<QString, int> tags = {
        {u"en-US"_s, 0},       {u"de-DE"_s, 1},  {u"fr-FR"_s, 2},      {u"es-ES"_s, 3},
        {u"it-IT"_s, 4},       {u"pt-PT"_s, 5},  {u"ko-KR"_s, 6},      {u"ja-JP"_s, 7},
        {u"ru-RU"_s, 8},       {u"zh-TW"_s, 9},  {u"zh-Hant-TW"_s, 9}, {u"zh-CN"_s, 10},
        {u"zh-Hans-CN"_s, 10}, {u"uk-UA"_s, 11},
    };
    return tags;
}

} // namespace

std::optional<int> localeIndexFromTag(const QString& tag) {
    const QHash<QString, int>& tags = tagTable();
    if (const auto found = tags.constFind(tag); found != tags.constEnd())
        return found.value();

    QString hyphenated = tag;
    // For example, "de_DE" becomes "de-DE" and yields 1, while "zh_SG" misses here and falls
    // through to the Chinese fallback.
    hyphenated.replace(u'_', u'-');
    if (const auto found = tags.constFind(hyphenated); found != tags.constEnd())
        return found.value();

    // Any other Chinese variant gets the Simplified Chinese texts.
    if (hyphenated.startsWith(u"zh"))
        return simplifiedChineseIndex;

    logWarning("Locale '{}' wasn't found.", tag);
    return std::nullopt;
}

QString localeName(int index) {
    static const std::array<QString, displayLocaleCount> names = {
        u"en_US"_s, u"de_DE"_s, u"fr_FR"_s, u"es_ES"_s, u"it_IT"_s, u"pt_PT"_s,   u"ko_KR"_s,
        u"ja_JP"_s, u"ru_RU"_s, u"zh_TW"_s, u"zh_CN"_s, u"uk_UA"_s, u"en_FAKE"_s,
    };
    // The array has room for the display-only index 12 as well, so "en_FAKE" is returned here even
    // though it has no text table.
    if (index < 0 || index >= displayLocaleCount)
        throw std::out_of_range("No UI locale with index " + std::to_string(index));
    return names[static_cast<std::size_t>(index)];
}

void chooseStartupLocale(const std::optional<QString>& quietLanguage,
                         const QStringList& userLanguages) {
    if (quietLanguage) {
        if (const std::optional<int> index = localeIndexFromTag(*quietLanguage)) {
            logInfo("Setting locale from json file: {}.", *quietLanguage);
            LocalizedStrings::instance().setLocale(*index);
        }
        // An unmapped quiet language does not fall back to the user's languages; the current
        // locale stays.
        return;
    }

    // Each user language that does not map also logs a warning from localeIndexFromTag before the
    // next one is tried.
    for (const QString& language : userLanguages) {
        logInfo("Checking user locale: {}.", language);
        if (const std::optional<int> index = localeIndexFromTag(language)) {
            logInfo("Setting user preffered language: {}.", language);
            LocalizedStrings::instance().setLocale(*index);
            return;
        }
    }
}

} // namespace lumo
