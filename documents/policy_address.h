#pragma once

#include <QString>
#include <QStringView>

namespace lumo {

// The vendor's privacy-policy landing pages; a language code and ".html" complete the address.
inline constexpr QStringView defaultPolicyBase =
    u"https://www.velmora.example/landing/lumo-policy/policy-";

// The policy's language code for a UI locale index 0..12: "zh-CN" for both Chinese locales (the
// Traditional Chinese UI shows the Simplified Chinese policy), otherwise the language part of
// the locale name in upper case ("EN", "DE", "UK"). Other indexes throw std::out_of_range.
QString policyLocaleCode(int localeIndex);

// base + policyLocaleCode(localeIndex) + ".html".
QString policyUrl(int localeIndex, QStringView base = defaultPolicyBase);

} // namespace lumo
