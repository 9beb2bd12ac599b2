#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumo {

// UI locale index of a language tag ("de-DE", "de_DE", "zh-Hant-TW", ...), matched
// case-sensitively; nothing (and a warning) when no UI language fits.
std::optional<int> localeIndexFromTag(const QString& tag);

// "en_US" .. "uk_UA" for 0..11, "en_FAKE" for 12; other indexes throw std::out_of_range.
QString localeName(int index);

// Chooses the UI language once at start-up. A quiet-install language, when given, is the
// only one considered; otherwise the first of the user's languages that maps wins.
// When nothing maps, the current locale is left as it is.
void chooseStartupLocale(const std::optional<QString>& quietLanguage,
                         const QStringList& userLanguages);

} // namespace lumo
