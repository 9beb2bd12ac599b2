/*
 * Derives the policy's language code from a UI locale index and builds the policy address from a
 * base.
 */
#include "documents/policy_address.h"

#include "core/locale.h"

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

constexpr int traditionalChinese = 9;
constexpr int simplifiedChinese = 10;

} // namespace

QString policyLocaleCode(int localeIndex) {
    const QString name = localeName(localeIndex);
    if (localeIndex == traditionalChinese || localeIndex == simplifiedChinese)
        return u"zh-CN"_s;
    // For a name without "_", indexOf gives -1, and left(-1) keeps the whole name.
    QString code = name.left(name.indexOf(u'_'));
    for (QChar& character : code)
        character = character.toUpper();
    return code;
}

QString policyUrl(int localeIndex, QStringView base) {
    return base.toString() + policyLocaleCode(localeIndex) + u".html"_s;
}

} // namespace lumo
