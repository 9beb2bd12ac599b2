#include "core/logger.h"

#include "core/folders.h"
#include "core/log_level.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

using lumo::test::utf8;

namespace {

// Counts how often fmt formats it, to show what a filtered message costs.
struct Counted {
    static inline std::atomic<int> formatted{0};
};

} // namespace

template <> struct fmt::formatter<Counted> {
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }
    auto format(const Counted&, fmt::format_context& context) const {
        ++Counted::formatted;
        return fmt::format_to(context.out(), "counted");
    }
};

namespace {

const QRegularExpression stampedLine(u"^\\d{4}-\\d{2}-\\d{2}_\\d{2}:\\d{2}:\\d{2} (.*)$"_s);

QStringList fileLines(const QString& path) {
    return lumo::test::readTextFile(path).split(u'\n', Qt::SkipEmptyParts);
}

TEST(ParseLogLevel, Table) {
    const struct {
        const char* text;
        std::optional<int> level;
    } cases[] = {
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" 2", std::nullopt},
        {"+2", std::nullopt},
        {"-", std::nullopt},
        {"2", 2},
        {"3", 3},
        {"2x", 2},
        {"0", 0},
        {"9", 3},
        {"-1", 0},
        {"2147483647", 3},
        {"-2147483648", 0},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lumo::parseLogLevel(c.text), c.level) << '"' << c.text << '"';
}

// The variable drives the process-wide logger; every case starts and ends at level 1.
class LogLevelFromEnvironment : public ::testing::Test {
protected:
    void SetUp() override { lumo::Logger::instance().setLevel(lumo::Info); }
    void TearDown() override {
        unsetenv("LUMO5_INSTALLER_LOGS_LEVEL");
        lumo::Logger::instance().setLevel(lumo::Info);
    }
};

TEST_F(LogLevelFromEnvironment, LogsOnlyAValueThatParses) {
    const struct {
        const char* value; // nullptr: variable absent
        int level;
        const char* requestedLine; // nullptr: no line expected
    } cases[] = {
        {nullptr, 1, nullptr},
        {"", 1, nullptr},
        {"abc", 1, nullptr},
        {"+2", 1, nullptr},
        {"2147483648", 1, nullptr},
        {"2", 2, "Requested logs level: 2"},
        {"9", 3, "Requested logs level: 3"},
        {"-1", 0, "Requested logs level: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        lumo::Logger::instance().setLevel(lumo::Info);
        if (c.value)
            setenv("LUMO5_INSTALLER_LOGS_LEVEL", c.value, 1);
        else
            unsetenv("LUMO5_INSTALLER_LOGS_LEVEL");
        const lumo::test::LogCapture capture;
        lumo::applyLogLevelFromEnvironment();
        EXPECT_EQ(lumo::Logger::instance().level(), c.level);
        const QStringList lines = capture.lines();
        if (c.requestedLine)
            EXPECT_EQ(utf8(lines), std::vector<std::string>{c.requestedLine});
        else
            EXPECT_TRUE(lines.filter(u"Requested logs level"_s).isEmpty())
                << lines.join(u'\n').toStdString();
    }
}

TEST_F(LogLevelFromEnvironment, LevelTwoKeepsOnlyWarningsAndErrors) {
    setenv("LUMO5_INSTALLER_LOGS_LEVEL", "2", 1);
    const lumo::test::LogCapture capture;
    lumo::applyLogLevelFromEnvironment();
    lumo::logDebug("debug line");
    lumo::logInfo("info line");
    lumo::logWarning("warning line");
    lumo::logError("error line");
    EXPECT_EQ(utf8(capture.lines()),
              (std::vector<std::string>{"Requested logs level: 2", "warning line", "error line"}));
}

TEST(LogFilePath, NamedAfterLocalTimeInsideTheFolder) {
    std::tm calendar{};
    calendar.tm_year = 2024 - 1900;
    calendar.tm_mon = 2;
    calendar.tm_mday = 5;
    calendar.tm_hour = 14;
    calendar.tm_min = 7;
    calendar.tm_sec = 9;
    calendar.tm_isdst = -1;
    const std::time_t time = std::mktime(&calendar);
    EXPECT_EQ(lumo::logFilePathFor(u"/var/opt/Velmora/Logs/Lumo5 Initial Installer"_s, time)
                  .toStdString(),
              "/var/opt/Velmora/Logs/Lumo5 Initial Installer/2024-03-05_14-07-09.log");
    EXPECT_EQ(lumo::logFilePathFor(u"/tmp/Журнал"_s, time).toStdString(),
              "/tmp/Журнал/2024-03-05_14-07-09.log");

    const QRegularExpression runFile(u"^"_s + QRegularExpression::escape(lumo::logsDir()) +
                                     u"/\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.log$"_s);
    EXPECT_TRUE(runFile.match(lumo::Logger::instance().filePath()).hasMatch())
        << lumo::Logger::instance().filePath().toStdString();
}

class LoggerFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path() const { return folder.filePath(u"run.log"_s); }

    QTemporaryDir folder;
};

TEST_F(LoggerFileTest, TruncatesAndWritesOneStampedLinePerMessage) {
    {
        QFile earlier(path());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("a run within the same second wrote this\n");
    }
    std::FILE* mirror = std::tmpfile();
    ASSERT_NE(mirror, nullptr);
    {
        lumo::Logger logger(path());
        ASSERT_TRUE(logger.isOpen());
        logger.setMirror(mirror);
        logger.log(lumo::Info, "Opening file: {}", u"/tmp/ü x"_s);
        logger.log(lumo::Error, "code={:#04x} {}", 5, QByteArray("bytes"));
        // Flushed per line: the file is complete while the logger is still open.
        const QStringList lines = fileLines(path());
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        const std::string expected[] = {"Opening file: /tmp/ü x", "code=0x05 bytes"};
        for (int i = 0; i < 2; ++i) {
            const QRegularExpressionMatch match = stampedLine.match(lines[i]);
            ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
            EXPECT_EQ(match.captured(1).toStdString(), expected[i]);
        }
    }
    std::rewind(mirror);
    char mirrored[256] = {};
    const size_t size = std::fread(mirrored, 1, sizeof mirrored - 1, mirror);
    std::fclose(mirror);
    EXPECT_EQ(std::string(mirrored, size), "Opening file: /tmp/ü x\ncode=0x05 bytes\n");
}

TEST_F(LoggerFileTest, FilteredMessageIsNeverFormatted) {
    lumo::Logger logger(path());
    logger.setMirror(nullptr);
    logger.setLevel(lumo::Warning);
    Counted::formatted = 0;
    logger.log(lumo::Debug, "{}", Counted{});
    logger.log(lumo::Info, "{} {}", Counted{}, Counted{});
    EXPECT_EQ(Counted::formatted, 0);
    EXPECT_TRUE(fileLines(path()).isEmpty());
    logger.log(lumo::Warning, "{}", Counted{});
    EXPECT_EQ(Counted::formatted, 1);
    EXPECT_EQ(fileLines(path()).size(), 1);
}

// Points standard error at another file for the lifetime of the object.
class RedirectedStandardError {
public:
    explicit RedirectedStandardError(const char* target) {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int fd = ::open(target, O_WRONLY);
        if (fd >= 0) {
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }
    ~RedirectedStandardError() {
        std::fflush(stderr);
        std::clearerr(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }

private:
    int saved = -1;
};

TEST_F(LoggerFileTest, UnopenableFileIsHarmless) {
    const QString missing = folder.filePath(u"no such folder/run.log"_s);
    // Standard error may itself be unwritable (full disk, closed by the desktop session).
    std::optional<RedirectedStandardError> fullStandardError;
    if (QFile::exists(u"/dev/full"_s))
        fullStandardError.emplace("/dev/full");
    std::optional<lumo::Logger> logger;
    EXPECT_NO_THROW(logger.emplace(missing));
    fullStandardError.reset();
    ASSERT_TRUE(logger);
    EXPECT_FALSE(logger->isOpen());
    logger->setMirror(nullptr);
    EXPECT_NO_THROW(logger->log(lumo::Error, "still {}", "fine"));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(LoggerFileTest, FailedWritesAreDropped) {
    if (!QFile::exists(u"/dev/full"_s))
        GTEST_SKIP() << "/dev/full is not available to simulate a full disk";
    lumo::Logger logger(u"/dev/full"_s);
    ASSERT_TRUE(logger.isOpen());
    std::FILE* fullMirror = std::fopen("/dev/full", "w");
    ASSERT_NE(fullMirror, nullptr);
    logger.setMirror(fullMirror);
    // Longer than any stdio buffer, so the write itself fails, not only the flush.
    const std::string longMessage(256 * 1024, 'x');
    EXPECT_NO_THROW(logger.log(lumo::Error, "{}", longMessage));
    EXPECT_NO_THROW(logger.log(lumo::Error, "short"));
    logger.setMirror(nullptr);
    std::fclose(fullMirror);
}

TEST_F(LoggerFileTest, ConcurrentLinesNeverInterleave) {
    constexpr int threadCount = 8;
    constexpr int messagesPerThread = 200;
    {
        lumo::Logger logger(path());
        logger.setMirror(nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&logger, t] {
                const std::string body(3000, static_cast<char>('a' + t));
                for (int i = 0; i < messagesPerThread; ++i)
                    logger.log(lumo::Info, "{} {} {}", t, i, body);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    const QStringList lines = fileLines(path());
    ASSERT_EQ(lines.size(), threadCount * messagesPerThread);
    const QRegularExpression message(u"^(\\d) (\\d+) ([a-z])\\3{2999}$"_s);
    std::vector<int> nextIndex(threadCount, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch stamped = stampedLine.match(line);
        ASSERT_TRUE(stamped.hasMatch()) << line.left(80).toStdString();
        const QRegularExpressionMatch match = message.match(stamped.captured(1));
        ASSERT_TRUE(match.hasMatch()) << line.left(80).toStdString();
        const int thread = match.captured(1).toInt();
        ASSERT_EQ(match.captured(3).toStdString(), std::string(1, static_cast<char>('a' + thread)));
        // Each thread's own lines keep their order.
        EXPECT_EQ(match.captured(2).toInt(), nextIndex[thread]++);
    }
}

} // namespace
