#pragma once

#include <QString>
#include <QStringView>
#include <chrono>

namespace lumo {

// The vendor's web site: scheme and host, without a trailing "/".
inline constexpr QStringView defaultSite = u"https://www.velmora.example";

// site + "/ww/" + the language part of the UI locale's name (before its first "_"): "en" for
// en_US and en_FAKE, "zh" for both Chinese locales. Indexes 0..12; others throw
// std::out_of_range.
QString siteUrl(int localeIndex, QStringView site = defaultSite);

// The address with "?cb=" (or "&cb=" when it already has a query) and the time in milliseconds
// since 1970-01-01 UTC appended, so no cache between here and the server answers for it.
QString withCacheBuster(QStringView address, std::chrono::milliseconds sinceEpoch);
QString withCacheBuster(QStringView address);

// siteUrl + "/terms-of-use", with a cache buster.
QString termsUrl(int localeIndex, QStringView site = defaultSite);
// The English terms page, shown when the localized one cannot be reached.
QString defaultTermsUrl(QStringView site = defaultSite);

// siteUrl + "/downloads".
QString downloadsUrl(int localeIndex, QStringView site = defaultSite);

} // namespace lumo
