#include "core/command_line_options.h"

#include "core/folders.h"
#include "core/logger.h"
#include "core/repository_url.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumo {
namespace {

const QString program = u"/usr/bin/lumo-installer"_s;
const QString quietDefaultsLine = u"Initial Installer quiet mode enabled with default params"_s;

InstallOptions withLanguage(const QString& language, bool share = false) {
    InstallOptions options = defaultInstallOptions();
    options.language = language;
    options.shareUsageData = share;
    return options;
}

QString fileOptionsLine(const InstallOptions& o) {
    return QString::fromStdString(fmt::format(
        "Initial Installer to use params from JSON file: share usage data: {}, desktop shortcut: "
        "{}, start menu shortcut: {}, language: {}, install directory: {}",
        o.shareUsageData, o.desktopShortcut, o.startMenuShortcut, o.language, o.installDirectory));
}

// Runs every test in a fresh current folder holding a few parameter files, with debug logging.
class CommandLineOptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureLogsDir(); }
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        current = QDir::currentPath();
        ASSERT_TRUE(QDir(current).mkdir(u"rel"_s));
        writeFile(u"p.json"_s, R"({"share-usage-data": true, "language": "de_DE"})");
        writeFile(u"rel/p.json"_s, R"({"language": "fr_FR"})");
        writeFile(u"bad.json"_s, R"({"share-usage-data": "yes"})");
        previousLevel = Logger::instance().level();
        Logger::instance().setLevel(Debug);
        Logger::instance().setMirror(nullptr);
    }
    void TearDown() override {
        Logger::instance().setLevel(previousLevel);
        Logger::instance().setMirror(stderr);
        QDir::setCurrent(previousFolder);
    }

    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(QDir(current).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString expand(QString text) const { return text.replace(u"{cwd}"_s, current); }
    QStringList expand(QStringList texts) const {
        for (QString& text : texts)
            text = expand(text);
        return texts;
    }

    QTemporaryDir folder;
    QString previousFolder;
    QString current;
    int previousLevel = Info;
};

TEST_F(CommandLineOptionsTest, AppliesEveryRuleToEveryArgument) {
    const InstallOptions fromP = withLanguage(u"de_DE"_s, true);
    const InstallOptions fromRel = withLanguage(u"fr_FR"_s);
    const InstallOptions defaults = defaultInstallOptions();
    const struct {
        const char* name;
        QStringList arguments; // "{cwd}" stands for the current folder everywhere
        QStringList repositories;
        QString version;
        bool noDefaultRepo;
        std::optional<InstallOptions> installOptions;
        std::optional<QString> quietParamsPath;
        QStringList log;
    } cases[] = {
        {"program path only", {program}, {}, {}, false, {}, {}, {}},
        {"no arguments at all", {}, {}, {}, false, {}, {}, {}},
        {"version",
         {program, u"--version=5.2.0"_s},
         {},
         u"5.2.0"_s,
         false,
         {},
         {},
         {u"Version argument is provided: 5.2.0"_s}},
        {"version keeps no double quotes",
         {program, u"--version=\"5.2.0\""_s},
         {},
         u"5.2.0"_s,
         false,
         {},
         {},
         {u"Version argument is provided: 5.2.0"_s}},
        {"version with a blank inside",
         {u"--version=a b"_s},
         {},
         u"a b"_s,
         false,
         {},
         {},
         {u"Version argument is provided: a b"_s}},
        {"version without any version character",
         {u"--version=#"_s, u"--version="_s, u"--version=\"\""_s, u"--version=\u00e9"_s},
         {},
         {},
         false,
         {},
         {},
         {u"Version is invalid"_s, u"Version is invalid"_s, u"Version is invalid"_s,
          u"Version is invalid"_s}},
        {"invalid version keeps the earlier one, a later valid one replaces it",
         {u"--version=1.0"_s, u"--version=##"_s, u"--version=2.0-beta_1"_s},
         {},
         u"2.0-beta_1"_s,
         false,
         {},
         {},
         {u"Version argument is provided: 1.0"_s, u"Version is invalid"_s,
          u"Version argument is provided: 2.0-beta_1"_s}},
        {"options are case-sensitive and take no separate value",
         {u"--Version=1.0"_s, u"--version"_s, u"1.0"_s, u"--REPO=/srv/a"_s, u"--QUIET"_s,
          u"-quiet"_s, u"--No-Default-Repo"_s},
         {},
         {},
         false,
         {},
         {},
         {}},
        {"repositories keep their order and their given form",
         {program, u"--repo=https://a.example/r"_s, u"--repo=/srv/b"_s, u"--repo=rel"_s,
          u"--repo=https://a.example/r"_s},
         {u"https://a.example/r"_s, u"/srv/b"_s, u"rel"_s, u"https://a.example/r"_s},
         {},
         false,
         {},
         {},
         {u"Parsed urls: https://a.example/r/"_s, u"Parsed urls: file:///srv/b/"_s,
          u"Parsed urls: file://{cwd}/rel/"_s, u"Parsed urls: https://a.example/r/"_s}},
        {"repository credentials and port never reach the log",
         {u"--repo=https://user:secret@host.example:8443/r"_s},
         {u"https://user:secret@host.example:8443/r"_s},
         {},
         false,
         {},
         {},
         {u"Parsed urls: https://****:****@host.example/r/"_s}},
        {"rejected repositories",
         {u"--repo="_s, u"--repo=ftp://host/r"_s, u"--repo=https://host/a b"_s},
         {},
         {},
         false,
         {},
         {},
         {u"Repo URL is invalid"_s, u"Repo URL is invalid"_s, u"Repo URL is invalid"_s}},
        {"no-default-repo is exact",
         {u"--no-default-repo=1"_s, u"--no-default-repos"_s},
         {},
         {},
         false,
         {},
         {},
         {}},
        {"no-default-repo",
         {u"--no-default-repo"_s, u"--no-default-repo"_s},
         {},
         {},
         true,
         {},
         {},
         {}},
        {"quiet is a prefix rule and logs once",
         {u"--quietly"_s, u"--quiet"_s, u"--quiet-params"_s},
         {},
         {},
         false,
         defaults,
         {},
         {quietDefaultsLine}},
        {"quiet-params relative path",
         {u"--quiet-params=p.json"_s},
         {},
         {},
         false,
         fromP,
         u"{cwd}/p.json"_s,
         {fileOptionsLine(fromP)}},
        {"quiet-params path without double quotes",
         {u"--quiet-params=\"rel/p.json\""_s},
         {},
         {},
         false,
         fromRel,
         u"{cwd}/rel/p.json"_s,
         {fileOptionsLine(fromRel)}},
        {"quiet-params absolute path",
         {u"--quiet-params={cwd}/rel/p.json"_s},
         {},
         {},
         false,
         fromRel,
         u"{cwd}/rel/p.json"_s,
         {fileOptionsLine(fromRel)}},
        {"file values win over an earlier quiet",
         {u"--quiet"_s, u"--quiet-params=p.json"_s},
         {},
         {},
         false,
         fromP,
         u"{cwd}/p.json"_s,
         {quietDefaultsLine, fileOptionsLine(fromP)}},
        {"unreadable file after quiet turns quiet mode off",
         {u"--quiet"_s, u"--quiet-params=missing.json"_s},
         {},
         {},
         false,
         {},
         u"{cwd}/missing.json"_s,
         {quietDefaultsLine, u"Can't load JSON file"_s}},
        {"quiet after an unreadable file gives defaults and keeps the path",
         {u"--quiet-params=missing.json"_s, u"--quiet"_s},
         {},
         {},
         false,
         defaults,
         u"{cwd}/missing.json"_s,
         {u"Can't load JSON file"_s, quietDefaultsLine}},
        {"file with a wrong member type",
         {u"--quiet-params=bad.json"_s},
         {},
         {},
         false,
         {},
         u"{cwd}/bad.json"_s,
         {u"Can't parse JSON options"_s}},
        {"empty quiet-params value names the current folder",
         {u"--quiet-params="_s},
         {},
         {},
         false,
         {},
         u"{cwd}"_s,
         {u"Can't load JSON file"_s}},
        {"a later file replaces the earlier one, also when it fails",
         {u"--quiet-params=p.json"_s, u"--quiet-params=bad.json"_s},
         {},
         {},
         false,
         {},
         u"{cwd}/bad.json"_s,
         {fileOptionsLine(fromP), u"Can't parse JSON options"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogCapture log;
        const CommandLineOptions options = parseCommandLine(expand(c.arguments));
        EXPECT_EQ(options.repositories, expand(c.repositories));
        EXPECT_EQ(options.requestedVersion, c.version);
        EXPECT_EQ(options.noDefaultRepo, c.noDefaultRepo);
        EXPECT_EQ(options.installOptions, c.installOptions);
        EXPECT_EQ(options.quietParamsPath,
                  c.quietParamsPath ? std::optional(expand(*c.quietParamsPath)) : std::nullopt);
        EXPECT_EQ(log.lines(), expand(c.log));
    }
}

TEST_F(CommandLineOptionsTest, DebugLinesFollowTheLogLevel) {
    Logger::instance().setLevel(Info);
    const test::LogCapture log;
    const CommandLineOptions options = parseCommandLine({u"--repo=/srv/a"_s, u"--repo="_s});
    EXPECT_EQ(options.repositories, QStringList{u"/srv/a"_s});
    EXPECT_EQ(log.lines(), QStringList{u"Repo URL is invalid"_s});
}

TEST_F(CommandLineOptionsTest, FinishingNormalizesRepositoriesAndDropsUselessNoDefaultRepo) {
    const struct {
        const char* name;
        QStringList arguments;
        QStringList repositories;
        bool noDefaultRepo;
        QStringList finalList; // what the controller builds from the finished options
        QStringList log;
    } cases[] = {
        {"no-default-repo alone is ignored",
         {program, u"--no-default-repo"_s},
         {},
         false,
         {defaultRepositoryUrl + u'/'},
         {u"\"no-default-repo\" ignored. No repos provided."_s}},
        {"no-default-repo whose only repository was rejected is ignored",
         {program, u"--repo="_s, u"--no-default-repo"_s},
         {},
         false,
         {defaultRepositoryUrl + u'/'},
         {u"\"no-default-repo\" ignored. No repos provided."_s}},
        {"no-default-repo with one repository keeps only it",
         {program, u"--no-default-repo"_s, u"--repo=https://a.example/r"_s},
         {u"https://a.example/r/"_s},
         true,
         {u"https://a.example/r/"_s},
         {}},
        {"repositories are normalised in order, the default comes last",
         {program, u"--repo=rel\\x"_s, u"--repo=https://a.example/r"_s},
         {u"file://{cwd}/rel/x/"_s, u"https://a.example/r/"_s},
         false,
         {u"file://{cwd}/rel/x/"_s, u"https://a.example/r/"_s, defaultRepositoryUrl + u'/'},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineOptions options = parseCommandLine(c.arguments);
        const test::LogCapture log;
        ASSERT_TRUE(finishRepositoryOptions(options));
        EXPECT_EQ(options.repositories, expand(c.repositories));
        EXPECT_EQ(options.noDefaultRepo, c.noDefaultRepo);
        EXPECT_EQ(buildRepositoryList(options.repositories, options.requestedVersion,
                                      options.noDefaultRepo),
                  expand(c.finalList));
        EXPECT_EQ(log.lines(), c.log);
    }
}

TEST_F(CommandLineOptionsTest, FinishingFailsOnARepositoryThatCannotBeNormalised) {
    CommandLineOptions options;
    options.repositories = {u"https://a.example/r"_s, u"ftp://user:secret@host/r"_s};
    const test::LogCapture log;
    EXPECT_FALSE(finishRepositoryOptions(options));
    EXPECT_EQ(log.lines(), QStringList{u"Invalid path: ftp://****:****@host/r"_s});
}

} // namespace
} // namespace lumo
