/*
 * Holds the process-wide table of UI texts. A lazily created singleton builds the table for the
 * current locale from one builder function per language and rebuilds it whenever setLocale changes
 * the index. Also names each locale index for the language page, including the display-only index
 * 12.
 */
#include "core/localized_strings.h"

#include "core/localized_texts.h"

#include <QHash>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

using TableBuilder = TextTable (*)();

// Indexed by UI locale.
constexpr std::array<TableBuilder, uiLocaleCount> tableBuilders = {
    texts::english,
    texts::german,
    texts::french,
    texts::spanish,
    texts::italian,
    texts::portuguese,
    texts::korean,
    texts::japanese,
    texts::russian,
    texts::traditionalChinese,
    texts::simplifiedChinese,
    texts::ukrainian,
};

// index is 0..11, checked by the callers.
TextTable buildTable(int index) {
    // The builder order must match the indexes used by localeName and the tag table, with 9 for
    // Traditional and 10 for Simplified Chinese.
    TextTable table = tableBuilders[static_cast<std::size_t>(index)]();
    // Both progress steps show the same words in every language.
    table[static_cast<int>(TextId::downloadingPackages2)] =
        table[static_cast<int>(TextId::downloadingPackages1)];
    return table;
}

} // namespace

LocalizedStrings& LocalizedStrings::instance() {
    // A function-local static is created on first call, and that creation is thread-safe under
    // C++11.
    static LocalizedStrings strings;
    return strings;
}

LocalizedStrings::LocalizedStrings()
    : table(buildTable(current)) {}

void LocalizedStrings::setLocale(int index) {
    // Index 12 is rejected here even though languageDisplayName accepts it, because no builder
    // exists for it.
    if (index < 0 || index >= uiLocaleCount)
        qFatal("LocalizedStrings::setLocale: UI locale index %d has no text table", index);
    current = index;
    // This replaces the whole array, so references obtained earlier from text() now see the new
    // language's strings.
    table = buildTable(index);
}

QString languageDisplayName(int index) {
    static const QHash<int, QString> names = {
        {0, u"English (American English)"_s},
        {1, u"German (Deutsch)"_s},
        {2, u"French (Français)"_s},
        {3, u"Spanish (Español de España)"_s},
        {4, u"Italian (Italiano)"_s},
        {5, u"Portuguese (Português)"_s},
        {6, u"Korean (한국어)"_s},
        {7, u"Japanese (日本語)"_s},
        {8, u"Russian (Русский)"_s},
        {9, u"Traditional Chinese (漢語)"_s},
        {10, u"Simplified Chinese (汉语)"_s},
        {11, u"Ukrainian (Українська)"_s},
        {12, u"English FAKE"_s},
    };
    // Any index outside 0 to 12 is missing from the hash and ends the process.
    const auto found = names.constFind(index);
    if (found == names.constEnd())
        qFatal("languageDisplayName: UI locale index %d has no display name", index);
    return found.value();
}

} // namespace lumo
