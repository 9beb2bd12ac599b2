/*
 * Tests site addresses built from a UI locale index. The language part of the locale picks the
 * "/ww/<language>" section, with 9 and 10 both giving zh and 12 giving en. A base address may
 * replace the default one, and indexes outside 0 to 12 throw std::out_of_range.
 */
#include "documents/site_address.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(SiteAddress, TheLanguagePartOfTheLocaleNamesTheSiteSection) {
    const char* const languages[] = {"en", "de", "fr", "es", "it", "pt", "ko",
                                     "ja", "ru", "zh", "zh", "uk", "en"};
    for (int index = 0; index < 13; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(siteUrl(index), QString("https://www.velmora.example/ww/") + languages[index]);
        EXPECT_EQ(downloadsUrl(index, u"http://127.0.0.1:8080"),
                  QString("http://127.0.0.1:8080/ww/") + languages[index] + "/downloads");
    }
    EXPECT_THROW(siteUrl(13), std::out_of_range);
    EXPECT_THROW(downloadsUrl(-1), std::out_of_range);
}

// The stamp is the milliseconds count. It is added after '?' when the address has no query, and
// after '&' when it already has one.
TEST(SiteAddress, CacheBusterJoinsAnExistingQuery) {
    EXPECT_EQ(withCacheBuster(u"https://h/p", 1700000000123ms), "https://h/p?cb=1700000000123");
    EXPECT_EQ(withCacheBuster(u"https://h/p?x=1", 5ms), "https://h/p?x=1&cb=5");
}

// termsUrl stamps the current milliseconds since the epoch, so the stamp must fall between the
// readings taken before and after the call. defaultTermsUrl uses the English section.
TEST(SiteAddress, TermsCarryTheCurrentTimeAndFallBackToEnglish) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const qint64 before = now();
    const QString terms = termsUrl(9, u"http://127.0.0.1:1");
    const qint64 after = now();
    const QRegularExpressionMatch match =
        QRegularExpression(
            QStringLiteral("^http://127\\.0\\.0\\.1:1/ww/zh/terms-of-use\\?cb=(\\d+)$"))
            .match(terms);
    ASSERT_TRUE(match.hasMatch()) << terms.toStdString();
    const qint64 stamp = match.captured(1).toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(defaultTermsUrl().startsWith("https://www.velmora.example/ww/en/terms-of-use?cb="));
}

} // namespace
} // namespace lumo
