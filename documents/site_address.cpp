/*
 * Builds the vendor site's localized addresses from a UI locale index and appends cache busters to
 * them.
 */
#include "documents/site_address.h"

#include "core/locale.h"

using namespace Qt::StringLiterals;

namespace lumo {

QString siteUrl(int localeIndex, QStringView site) {
    const QString name = localeName(localeIndex);
    // Unlike the policy code, the language part keeps its case: "en_US" gives site + "/ww/en".
    return site.toString() + u"/ww/"_s + name.left(name.indexOf(u'_'));
}

QString withCacheBuster(QStringView address, std::chrono::milliseconds sinceEpoch) {
    QString result = address.toString();
    result += address.contains(u'?') ? u"&cb=" : u"?cb=";
    return result + QString::number(sinceEpoch.count());
}

// Reads the clock on each call, so every call yields a fresh address.
QString withCacheBuster(QStringView address) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return withCacheBuster(address, std::chrono::duration_cast<std::chrono::milliseconds>(now));
}

QString termsUrl(int localeIndex, QStringView site) {
    return withCacheBuster(siteUrl(localeIndex, site) + u"/terms-of-use"_s);
}

QString defaultTermsUrl(QStringView site) {
    return termsUrl(0, site);
}

QString downloadsUrl(int localeIndex, QStringView site) {
    return siteUrl(localeIndex, site) + u"/downloads"_s;
}

} // namespace lumo
