#include "core/repository_url.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumo {
namespace {

TEST(RepositoryUrlTest, SchemeIsLowerCasedAndEmptyForRelativeOrUnparsableText) {
    const struct {
        QString url;
        QString scheme;
    } cases[] = {
        {u"https://host.example/repo/"_s, u"https"_s},
        {u"HTTP://LOCALHOST:8080/r/"_s, u"http"_s},
        {u"FiLe:///srv/repo/"_s, u"file"_s},
        {u"ftp://host/"_s, u"ftp"_s},
        {u"/srv/repo/"_s, QString()},
        {u"relative/dir/"_s, QString()},
        {QString(), QString()},
        {u"http://[bad/"_s, QString()},
        // Strict parsing: a raw blank or a broken escape makes the text unparsable.
        {u"file:///srv/my repo/"_s, QString()},
        {u"https://host/%zz/"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(urlScheme(c.url), c.scheme);
        EXPECT_EQ(isHttpsUrl(c.url), c.scheme == u"https");
        EXPECT_EQ(isHttpUrl(c.url), c.scheme == u"http");
        EXPECT_EQ(isFileUrl(c.url), c.scheme == u"file");
    }
}

class NormalizeRepositoryUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        current = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    QTemporaryDir folder;
    QString previousFolder;
    QString current;
};

TEST_F(NormalizeRepositoryUrlTest, NormalizesUrlsAndFolderPaths) {
    const struct {
        QString text;
        std::optional<QString> expected; // "{cwd}" stands for the current folder
    } cases[] = {
        {u"/srv/repo"_s, u"file:///srv/repo/"_s},
        {u"/srv/repo/"_s, u"file:///srv/repo/"_s},
        {u"\\srv\\repo"_s, u"file:///srv/repo/"_s},
        {u"//srv//repo/"_s, u"file:///srv/repo/"_s},
        {u"/"_s, u"file:///"_s},
        {u"/srv/my repo#1"_s, u"file:///srv/my%20repo%231/"_s},
        {u"rel/repo"_s, u"file://{cwd}/rel/repo/"_s},
        {u"rel\\repo\\"_s, u"file://{cwd}/rel/repo/"_s},
        {u"."_s, u"file://{cwd}/"_s},
        {u"https://host.example/repo"_s, u"https://host.example/repo/"_s},
        {u"https://host.example"_s, u"https://host.example/"_s},
        {u"HTTP://LOCALHOST:8080/Repo/"_s, u"HTTP://LOCALHOST:8080/Repo/"_s},
        {u"https://user:pw@host.example/r"_s, u"https://user:pw@host.example/r/"_s},
        {u"file:///srv/repo"_s, u"file:///srv/repo/"_s},
        {u"FILE:///srv/Repo"_s, u"FILE:///srv/Repo/"_s},
        {u"file:\\\\\\srv\\repo"_s, u"file:///srv/repo/"_s},
        {QString(), std::nullopt},
        {u"ftp://host.example/repo"_s, std::nullopt},
        {u"file://server/share"_s, std::nullopt},
        {u"file:/srv/repo"_s, std::nullopt},
        {u"c:\\Repo"_s, std::nullopt},
        {u"https:///no-host/"_s, std::nullopt},
        {u"http://"_s, std::nullopt},
        {u"https://host/a b"_s, std::nullopt},
        {u"http://[bad"_s, std::nullopt},
        {u"file:///srv/my repo"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::optional<QString> expected = c.expected;
        if (expected)
            expected->replace(u"{cwd}"_s, current);
        const std::optional<QString> normalized = normalizeRepositoryUrl(c.text);
        EXPECT_EQ(normalized, expected);
        if (normalized) {
            EXPECT_FALSE(normalized->startsWith(u"file:////"_s));
        }
    }
}

TEST(RepositoryUrlTest, MaskedUrlHidesCredentialsAndPort) {
    const struct {
        QString url;
        QString masked;
    } cases[] = {
        {u"https://user:secret@host.example:8443/repo/?a=1#top"_s,
         u"https://****:****@host.example/repo/?a=1#top"_s},
        {u"https://user@host.example/repo/"_s, u"https://****@host.example/repo/"_s},
        {u"https://:secret@host.example/repo/"_s, u"https://****:****@host.example/repo/"_s},
        {u"http://localhost:8080/repo/"_s, u"http://localhost/repo/"_s},
        {u"http://[::1]:8080/repo/"_s, u"http://[::1]/repo/"_s},
        {u"file:///srv/my%20repo/"_s, u"file:///srv/my%20repo/"_s},
        {u"HTTPS://Host.Example/Repo/"_s, u"https://host.example/Repo/"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(maskedUrl(c.url), c.masked);
    }
    // Whatever the parser makes of a broken URL, its credentials stay out of the log.
    EXPECT_FALSE(maskedUrl(u"https://user:secret@[bad/"_s).contains(u"secret"_s));
}

TEST(RepositoryUrlTest, BuildRepositoryListPutsDefaultLastAndHonoursVersion) {
    const QString modules = defaultRepositoryUrl + u'/';
    const QString version510 =
        u"https://packages.velmora.example/software/LUM_V5/public/versions/5.1.0/"_s;
    const QStringList two = {u"https://b.example/r/"_s, u"file:///srv/a/"_s};
    const struct {
        QStringList repositories;
        QString version;
        bool noDefaultRepo;
        QStringList expected;
    } cases[] = {
        {{}, QString(), false, {modules}},
        {two, QString(), false, two + QStringList{modules}},
        {two, QString(), true, two},
        {{}, u"5.1.0"_s, false, {version510}},
        {two, u"5.1.0"_s, false, two + QStringList{version510}},
        {{}, u"5.1.0"_s, true, {}},
        {{two[0], two[0]}, QString(), true, {two[0], two[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repositories.join(u' ').toStdString() + " / " + c.version.toStdString());
        EXPECT_EQ(buildRepositoryList(c.repositories, c.version, c.noDefaultRepo), c.expected);
    }
    EXPECT_TRUE(defaultRepositoryUrl.endsWith(u"/software/LUM_V5/public/modules"_s));
    EXPECT_TRUE(isHttpsUrl(defaultRepositoryUrl));
}

TEST(RepositoryUrlTest, BuildRepositoryListTakesAnotherDefaultRepository) {
    EXPECT_EQ(buildRepositoryList({}, u"2.0"_s, false, u"http://127.0.0.1:8080/x/modules/"_s),
              QStringList{u"http://127.0.0.1:8080/x/versions/2.0/"_s});
    EXPECT_EQ(buildRepositoryList({}, QString(), false, u"http://127.0.0.1:8080/x/modules"_s),
              QStringList{u"http://127.0.0.1:8080/x/modules/"_s});
}

} // namespace
} // namespace lumo
