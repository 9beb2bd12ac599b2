#include "core/semver.h"

#include "core/folders.h"
#include "core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TEST(SemverParse, SplitsAllParts) {
    const semver::version v = semver::parse("1.22.16-alpha.7.x-y.0+build.5-z");
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 22u);
    EXPECT_EQ(v.patch, 16u);
    EXPECT_EQ(v.prerelease_text, "alpha.7.x-y.0");
    EXPECT_EQ(v.build, "build.5-z");

    ASSERT_EQ(v.prerelease.size(), 4u);
    EXPECT_FALSE(v.prerelease[0].numeric);
    EXPECT_EQ(v.prerelease[0].text, "alpha");
    EXPECT_TRUE(v.prerelease[1].numeric);
    EXPECT_EQ(v.prerelease[1].value, 7u);
    EXPECT_FALSE(v.prerelease[2].numeric);
    EXPECT_EQ(v.prerelease[2].text, "x-y");
    EXPECT_TRUE(v.prerelease[3].numeric);
    EXPECT_EQ(v.prerelease[3].value, 0u);

    const semver::version plain = semver::parse("0.0.0");
    EXPECT_TRUE(plain.prerelease.empty());
    EXPECT_TRUE(plain.prerelease_text.empty());
    EXPECT_TRUE(plain.build.empty());
}

TEST(SemverParse, LargestNumbersFitExactly) {
    const semver::version v =
        semver::parse("18446744073709551615.0.18446744073709551615-18446744073709551615");
    EXPECT_EQ(v.major, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(v.patch, std::numeric_limits<std::uint64_t>::max());
    ASSERT_EQ(v.prerelease.size(), 1u);
    EXPECT_EQ(v.prerelease[0].value, std::numeric_limits<std::uint64_t>::max());
}

TEST(SemverParse, RejectsInvalidTexts) {
    const std::vector<std::string> invalid = {
        "",
        "5.0",
        "5",
        "v5.0.0",
        "05.0.0",
        "5.00.0",
        "5.0.0-01",
        "5.0.0 ",
        " 5.0.0",
        "5.0.0\n",
        std::string("5.0.0\0", 6),
        "5.0.0.1",
        "5.0.0-",
        "5.0.0+",
        "5.0.0-a..b",
        "5.0.0+a..b",
        "5.0.0-a_b",
        "5.0.0-\xC3\xA9",
        "-1.0.0",
        "18446744073709551616.0.0", // one above the 64-bit maximum
        "1.0.99999999999999999999",
        "1.0.0-18446744073709551616", // numeric pre-release identifier overflows too
        "1.0.0-" + std::string(300, 'a'),
        // Must be refused, not crash the regex engine.
        "1.0.0-" + std::string(200000, 'a'),
    };
    for (const std::string& text : invalid) {
        SCOPED_TRACE(text.size() > 40 ? text.substr(0, 40) + "..." : text);
        EXPECT_THROW(semver::parse(text), semver::semver_exception);
    }
}

TEST(SemverParse, AcceptsLongButRealisticTexts) {
    const std::string text = "1.0.0-" + std::string(200, 'a') + "+" + std::string(40, 'b');
    EXPECT_EQ(semver::parse(text).prerelease_text, std::string(200, 'a'));
}

TEST(SemverParse, ErrorIsARuntimeErrorNamingTheText) {
    try {
        semver::parse("5.0");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid version: 5.0");
    }
}

// Each entry has lower precedence than every entry after it.
TEST(SemverCompare, PrecedenceChain) {
    const std::vector<std::string> ascending = {
        "0.0.1",
        "0.1.0",
        "1.0.0-0",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-Z", // ASCII: upper case sorts before lower case
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1",
        "1.2.0",
        "4.900.0",
        "4.1000.0",
        "5.0.0-beta.1",
        "5.0.0",
        "18446744073709551614.0.0",
        "18446744073709551615.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const semver::version lower = semver::parse(ascending[i]);
        EXPECT_EQ(semver::compare(lower, lower), 0) << ascending[i];
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            const semver::version higher = semver::parse(ascending[j]);
            EXPECT_EQ(semver::compare(lower, higher), -1) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(semver::compare(higher, lower), 1) << ascending[j] << " > " << ascending[i];
        }
    }
}

TEST(SemverCompare, BuildMetadataIsIgnored) {
    const std::pair<const char*, const char*> equal[] = {
        {"5.0.0+build.7", "5.0.0+other"},
        {"5.0.0+build.7", "5.0.0"},
        {"1.0.0-alpha.1+x", "1.0.0-alpha.1+y.2"},
    };
    for (const auto& [a, b] : equal) {
        EXPECT_EQ(semver::compare(semver::parse(a), semver::parse(b)), 0) << a << " vs " << b;
        EXPECT_EQ(semver::compare(semver::parse(b), semver::parse(a)), 0) << b << " vs " << a;
    }
}

class IsVersionLowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger opens its file on first use; the folder must exist by then.
        lumo::ensureLogsDir();
        ASSERT_TRUE(lumo::Logger::instance().isOpen());
        previousLevel = lumo::Logger::instance().level();
        lumo::Logger::instance().setLevel(lumo::Debug);
    }
    void TearDown() override { lumo::Logger::instance().setLevel(previousLevel); }

    int previousLevel = lumo::Info;
};

TEST_F(IsVersionLowerTest, ComparesValidVersionsWithoutLogging) {
    struct Case {
        QString a, b;
        bool lower;
    };
    const Case cases[] = {
        {lumo::newGenerationThreshold, u"5.0.0"_s, true},
        {lumo::newGenerationThreshold, u"4.900.0"_s, false},
        {lumo::newGenerationThreshold, u"4.1000.0"_s, true},
        {lumo::newGenerationThreshold, u"4.900.0-rc.1"_s, false},
        {lumo::newGenerationThreshold, u"4.90.0"_s, false},
        {u"5.0.0-beta.1"_s, u"5.0.0"_s, true},
    };
    lumo::test::LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(lumo::isVersionLower(c.a, c.b), c.lower)
            << c.a.toStdString() << " < " << c.b.toStdString();
    EXPECT_FALSE(log.text().contains(u"comparing versions"_s));
}

TEST_F(IsVersionLowerTest, InvalidTextAnswersFalseAndLogsOneError) {
    const std::pair<QString, QString> cases[] = {
        {lumo::newGenerationThreshold, u"5.0"_s},
        {lumo::newGenerationThreshold, u"v5.0.0"_s},
        {lumo::newGenerationThreshold, u"05.0.0"_s},
        {lumo::newGenerationThreshold, u"5.0.0-01"_s},
        {lumo::newGenerationThreshold, u"5.0.0 "_s},
        {lumo::newGenerationThreshold, QString()},
        {lumo::newGenerationThreshold, u"5.0.0-ü"_s},
        {lumo::newGenerationThreshold, u"99999999999999999999.0.0"_s},
        {u"garbage"_s, u"5.0.0"_s},
    };
    for (const auto& [a, b] : cases) {
        lumo::test::LogCapture log;
        EXPECT_FALSE(lumo::isVersionLower(a, b)) << b.toStdString();
        EXPECT_EQ(log.text().count(u" Unknown error while comparing versions\n"_s), 1)
            << b.toStdString();
    }
}

} // namespace
