/*
 * Tests the consent side of the controller: the country list, the timestamp text, the geolocation
 * lookup behind needsConsentQuestion, and how RegistryConsentRecorder writes the decision, its
 * time and the id into a RegistryStore kept in an SQLite file. Each fixture test gets a fresh
 * temporary folder for that file and raises the logger to Debug, so LogCapture can compare the
 * recorder's lines exactly and in order. ScopedTimeZone and UnwritableFile change process or file
 * state and undo it in their destructors, so they must stay alive across the calls they are meant
 * to affect. Lookups go to an HttpTestServer with scripted responses, and each case checks both
 * the returned flag and the single request that was sent.
 */
#include "controller/consent_record.h"

#include "core/logger.h"
#include "platform/registry_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/immutable_attribute.h"
#include "tests/support/log_capture.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace lumo {
namespace {

using platform::RegistryStore;
using platform::RegistryType;
using test::HttpTestServer;
using test::LogCapture;
using test::ScriptedResponse;

// The key every recorder value goes under; the last test expects valueNames to find the same key
// lowercased and without the trailing separator.
const QString privacyKey = "SOFTWARE\\Velmora\\Lumo5\\Privacy\\";
// Exact line logged whenever the lookup gives no usable country; cases compare it with whole
// lines.
const QString cannotDetect = "Cannot detect country, force consent question.";
// Prefix shared by body and parse errors; it is used to filter lines and then, escaped, as the
// literal head of an anchored pattern.
const QString detectionError = "Error while detecting country: ";

// 2024-05-01T10:00:00Z in 100-nanosecond units since 1970.
constexpr qint64 mayFirst = 1714557600LL * 10'000'000;

// The name bytes are spliced in raw, so callers can pass JSON escapes or invalid UTF-8 unchanged;
// the raw string literals keep the surrounding quotes literal.
QByteArray countryAnswer(const QByteArray& name) {
    return R"({"ip":"192.0.2.1","location":{"country":{"code":"XX","name":")" + name +
           R"("},"city":"Somewhere"}})";
}

// Sets TZ for one scope and puts the earlier value back.
class ScopedTimeZone {
public:
    // TZ is saved only when set, so the destructor can tell an unset variable from a set one and
    // restore exactly that state.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* current = std::getenv("TZ"))
            saved = std::string(current);
        setenv("TZ", zone, 1);
        // Without tzset the C library's local time functions can keep using the zone they read
        // earlier.
        tzset();
    }
    // Restores the saved value or removes TZ again, then calls tzset so later tests see that zone.
    ~ScopedTimeZone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> saved;
};

// Makes a file unwritable even for root (the immutable attribute), else by its permissions
// (enough for anyone else); undone on destruction.
class UnwritableFile {
public:
    // The immutable attribute is tried first; the permission fallback is skipped for root, since
    // root can write a file whose write bits are off. If both fail, how stays None and ok()
    // returns false.
    explicit UnwritableFile(QString path)
        : path(std::move(path)) {
        if (setImmutable(true))
            how = How::Immutable;
        else if (::geteuid() != 0 && QFile::setPermissions(this->path, QFile::ReadOwner))
            how = How::Permissions;
    }
    // Undoes only the method that was applied; with the permission fallback the file ends owner
    // read and write, not its earlier mode.
    ~UnwritableFile() {
        if (how == How::Immutable)
            setImmutable(false);
        else if (how == How::Permissions)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool ok() const { return how != How::None; }

private:
    bool setImmutable(bool on) const { return test::setImmutable(path, on); }

    // Which method locked the file, so the destructor reverses the same one.
    enum class How { None, Immutable, Permissions };
    QString path;
    How how = How::None;
};

// folder is removed together with the fixture, so each test starts without a database; TearDown
// puts the level back to Info for tests that run later.
class ConsentRecord : public ::testing::Test {
protected:
    void SetUp() override { Logger::instance().setLevel(Debug); }
    void TearDown() override { Logger::instance().setLevel(Info); }

    // Nothing creates this file until a RegistryStore opens the path.
    QString databasePath() const { return folder.filePath("registry.sqlite3"); }

    QTemporaryDir folder;
};

// Every listed name must be accepted, and anything that differs in any byte must not: case,
// leading or trailing whitespace, a newline, other spellings of a listed country, a prefix, and
// non-ASCII text.
TEST(ConsentCountry, NamesCompareByteForByte) {
    const char* const listed[] = {
        "Austria",
        "Belgium",
        "Brazil",
        "Bulgaria",
        "China",
        "Cyprus",
        "Czech Republic",
        "Germany",
        "Denmark",
        "Estonia",
        "Finland",
        "France",
        "Greece",
        "Croatia",
        "Hungary",
        "Ireland",
        "Iceland",
        "Italy",
        "Japan",
        "Liechtenstein",
        "Lithuania",
        "Luxembourg",
        "Latvia",
        "Malta",
        "Netherlands",
        "Norway",
        "Philippines",
        "Poland",
        "Portugal",
        "Romania",
        "Russian Federation",
        "Singapore",
        "Slovakia",
        "Slovenia",
        "South Africa",
        "South Korea",
        "Spain",
        "Sweden",
        "Switzerland",
        "United Kingdom",
        "Ukraine",
    };
    for (const char* name : listed)
        EXPECT_TRUE(isConsentCountry(QByteArray(name))) << name;
    // Unknown to the service means the question is asked.
    EXPECT_TRUE(isConsentCountry(QByteArray()));

    // The two arrays built with an explicit length of 8 keep their NUL byte, so they only fail if
    // the comparison uses the full length rather than stopping at the NUL.
    const QByteArray others[] = {
        "Canada",
        "United States",
        "germany",
        "GERMANY",
        " Germany",
        "Germany ",
        "Germany\n",
        "Czechia",
        "Russia",
        "Korea",
        "United",
        "South",
        "Spain, Kingdom of",
        QByteArray("Germany\0", 8),
        QByteArray("\0Germany", 8),
        "Österreich",
    };
    // Each name is turned into std::string only for the failure message.
    for (const QByteArray& name : others)
        EXPECT_FALSE(isConsentCountry(name)) << name.toStdString();
}

// formatConsentTimestamp takes 100-nanosecond ticks since 1970 and prints the machine's local time
// with the day and month in English and a numeric offset; a POSIX TZ such as UTC-2 lies two hours
// east, so it prints +0200.
TEST(ConsentTimestamp, LocalTimeOfTheMachineZoneInEnglish) {
    const struct {
        const char* zone;
        qint64 now;
        const char* expected;
    } cases[] = {
        {"UTC-2", mayFirst, "Wed, 01 May 2024 12:00:00 +0200"},
        {"UTC0", mayFirst, "Wed, 01 May 2024 10:00:00 +0000"},
        // A zone with summer time, in summer; and one behind UTC by half hours.
        {"EST5EDT,M3.2.0,M11.1.0", mayFirst, "Wed, 01 May 2024 06:00:00 -0400"},
        {"<+0530>-5:30", mayFirst, "Wed, 01 May 2024 15:30:00 +0530"},
        // The day changes with the zone; fractions of a second are cut off, not rounded.
        {"UTC-14", mayFirst + 9'999'999, "Thu, 02 May 2024 00:00:00 +1400"},
        {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"UTC0", -15'000'000, "Wed, 31 Dec 1969 23:59:59 +0000"},
    };
    // Worked cases: mayFirst is 10:00 UTC, so UTC-2 prints 12:00 +0200 and the summer rule prints
    // 06:00 -0400; UTC-14 plus 9'999'999 ticks lands on 00:00 of the next day with the 0.9999999 s
    // dropped; -15'000'000 ticks is -1.5 s and prints 23:59:59, so the cut goes toward zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Created inside the loop, so each case puts TZ back before the next one sets its own.
        const ScopedTimeZone zone(c.zone);
        EXPECT_EQ(formatConsentTimestamp(c.now).toStdString(), c.expected);
    }

    // The user's own language does not leak into the names, where such a locale exists here.
    const ScopedTimeZone zone("UTC-2");
    // Copied into a std::string because the pointer setlocale returns can be overwritten by the
    // following setlocale calls.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        // Locales not installed here are skipped, so the loop may check none of them.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        EXPECT_EQ(formatConsentTimestamp(mayFirst).toStdString(), "Wed, 01 May 2024 12:00:00 +0200")
            << locale;
    }
    // Puts back the locale saved above, so later tests are not run under a foreign locale.
    std::setlocale(LC_ALL, previous.c_str());
}

// Every case gets exactly one GET, whatever the status; only the body decides. A missing,
// wrong-typed or unparsable member logs one error line and then the forced-question line, and the
// question is asked.
TEST_F(ConsentRecord, CountryFromTheGeolocationAnswer) {
    QByteArray deep;
    // 50000 openings are never closed, so the body is expected to fail parsing as invalid JSON.
    for (int depth = 0; depth < 50000; ++depth)
        deep += R"({"location":)";
    QByteArray huge = countryAnswer("Canada");
    // Inserting at offset 1 makes the padding the first member and keeps the JSON valid; 8 << 20
    // is 8388608 bytes, above the 1048576-byte limit named in the expected error.
    huge.insert(1, R"("padding":")" + QByteArray(8 << 20, 'x') + R"(",)");

    // asked is the expected result of needsConsentQuestion, and cannotDetectLine says whether the
    // forced-question line must appear.
    const struct {
        const char* name;
        ScriptedResponse response;
        bool asked;
        // A pattern for the error line, or nullptr when none is expected.
        const char* errorLine;
        bool cannotDetectLine;
    } cases[] = {
        {"consent country", ScriptedResponse::ok(countryAnswer("Germany")), true, nullptr, false},
        {"other case", ScriptedResponse::ok(countryAnswer("germany")), false, nullptr, false},
        {"other country", ScriptedResponse::ok(countryAnswer("Canada")), false, nullptr, false},
        {"escaped name", ScriptedResponse::ok(countryAnswer("South\\u0020Korea")), true, nullptr,
         false},
        // The status is not looked at, only the body.
        {"error status", ScriptedResponse::withStatus(500, countryAnswer("Canada")), false, nullptr,
         false},
        {"error status, consent country",
         ScriptedResponse::withStatus(404, countryAnswer("Germany")), true, nullptr, false},
        {"empty name", ScriptedResponse::ok(countryAnswer("")), true, nullptr, false},
        {"empty body", ScriptedResponse::ok(""), true, nullptr, true},
        {"empty body, error status", ScriptedResponse::withStatus(503), true, nullptr, true},
        {"no country", ScriptedResponse::ok(R"({"location":{"city":"Paris"}})"), true,
         R"(JSON member "country" is missing, code=0x4a)", true},
        {"no location", ScriptedResponse::ok(R"({"country":{"name":"Canada"}})"), true,
         R"(JSON member "location" is missing, code=0x4a)", true},
        {"name not a string", ScriptedResponse::ok(R"({"location":{"country":{"name":7}}})"), true,
         R"(JSON member "name" is a number, expected a string, code=0x4a)", true},
        {"country not an object", ScriptedResponse::ok(R"({"location":{"country":"Canada"}})"),
         true, R"(JSON member "country" is a string, expected a object, code=0x4a)", true},
        {"not JSON", ScriptedResponse::ok("<html>Service unavailable</html>"), true,
         "invalid JSON at offset .*, code=0x4a", true},
        {"array", ScriptedResponse::ok(R"([{"location":{"country":{"name":"Canada"}}}])"), true,
         "JSON document is not an object, code=0x4a", true},
        {"invalid UTF-8", ScriptedResponse::ok(countryAnswer("Can\xff\xfe")), true,
         "invalid JSON at offset .*, code=0x4a", true},
        {"deeply nested", ScriptedResponse::ok(deep), true, "invalid JSON at offset .*, code=0x4a",
         true},
        {"megabytes", ScriptedResponse::ok(huge), true,
         "the answer is larger than 1048576 bytes, code=0x5a", true},
    };
    // One store serves every case; the server and recorder are rebuilt each time so the request
    // list holds only that case's request.
    RegistryStore store(databasePath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        ASSERT_TRUE(server.isListening());
        server.setResponse("/", c.response);
        // urlString(QString()) gives the server's base address; the request target checked below
        // shows the recorder adds the path and a query key to it.
        RegistryConsentRecorder recorder(store, server.urlString(QString()));
        const LogCapture log;

        EXPECT_EQ(QCoro::waitFor(recorder.needsConsentQuestion()), c.asked);

        const QList<test::RecordedRequest> requests = server.requests();
        // Exactly one request even for error statuses and unusable bodies, so the lookup is never
        // retried.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method.toStdString(), "GET");
        EXPECT_EQ(requests[0].target.toStdString(), "/?key=k3v7q0m2zr8xa1pd");

        const QStringList lines = log.lines();
        const QStringList errors = lines.filter(detectionError);
        if (c.errorLine) {
            ASSERT_EQ(errors.size(), 1) << lines.join(u'\n').toStdString();
            // anchoredPattern makes the whole line match; the escaped prefix is literal, while the
            // case text is a real pattern, so ".*" can stand for any parse offset.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(detectionError) + QString::fromUtf8(c.errorLine)));
            EXPECT_TRUE(pattern.match(errors[0]).hasMatch()) << errors[0].toStdString();
            // The error comes first, then the line that says the question is forced.
            EXPECT_TRUE(test::containsInOrder(lines, {errors[0], cannotDetect}));
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        }
        // Checked for every case, so cases that succeed must not log the forced-question line
        // either.
        EXPECT_EQ(lines.contains(cannotDetect), c.cannotDetectLine)
            << lines.join(u'\n').toStdString();
    }
}

// A refused connection, a connection cut mid-answer, an unsupported scheme and an unparsable
// address all make needsConsentQuestion return true. They log only the forced-question line and no
// line starting with the detection error prefix.
TEST_F(ConsentRecord, NoAnswerAsksTheQuestion) {
    quint16 closedPort = 0;
    {
        // The listener is destroyed at the end of the block, so its port is very likely closed
        // when the recorder connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    HttpTestServer dropping;
    ScriptedResponse cut = ScriptedResponse::ok(countryAnswer("Canada"));
    // Cutting after 10 bytes ends the connection inside the status line, before any body arrives.
    cut.dropAfterBytes = 10;
    dropping.setResponse("/", cut);

    const QString addresses[] = {
        QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
        dropping.urlString(QString()),
        QStringLiteral("gopher://127.0.0.1:%1").arg(closedPort),
        QStringLiteral("not an address"),
    };
    RegistryStore store(databasePath());
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        RegistryConsentRecorder recorder(store, address);
        const LogCapture log;
        EXPECT_TRUE(QCoro::waitFor(recorder.needsConsentQuestion()));
        EXPECT_EQ(log.lines().filter(detectionError), QStringList());
        EXPECT_TRUE(log.contains(cannotDetect)) << log.lines().join(u'\n').toStdString();
    }
}

// The clock lambda captures now by reference, so setting now before each call changes the time the
// recorder stores.
TEST_F(ConsentRecord, DecisionTimeAndIdAreStoredWithTheirTypes) {
    const ScopedTimeZone zone("UTC-2");
    RegistryStore store(databasePath());
    qint64 now = mayFirst;
    RegistryConsentRecorder recorder(store, "http://127.0.0.1:9", [&now] { return now; });

    // A later decision replaces the earlier one, and its time too.
    const struct {
        bool agreed;
        quint32 stored;
        qint64 at;
        const char* timestamp;
    } decisions[] = {
        {true, 1, mayFirst, "Wed, 01 May 2024 12:00:00 +0200"},
        {false, 0, mayFirst + 3600LL * 10'000'000, "Wed, 01 May 2024 13:00:00 +0200"},
    };
    for (const auto& d : decisions) {
        SCOPED_TRACE(d.agreed);
        now = d.at;
        const LogCapture log;
        recorder.recordConsentDecision(d.agreed);
        // Exactly two lines, the decision first and then the timestamp, with nothing else logged.
        EXPECT_EQ(test::utf8(log.lines()),
                  test::utf8({QStringLiteral("Written user decision about data consent: %1.")
                                  .arg(QString::fromUtf8(d.agreed ? "true" : "false")),
                              QStringLiteral("Written data consent timestamp: %1.")
                                  .arg(QString::fromUtf8(d.timestamp))}));
        const auto consent = store.value(privacyKey, "DataCollectionConsent");
        ASSERT_TRUE(consent);
        // The decision is stored as a DWORD holding 1 or 0, and the timestamp as a string holding
        // the formatted text.
        EXPECT_EQ(consent->type, RegistryType::Dword);
        EXPECT_EQ(consent->number, d.stored);
        const auto timestamp = store.value(privacyKey, "DataCollectionConsentTimestamp");
        ASSERT_TRUE(timestamp);
        EXPECT_EQ(timestamp->type, RegistryType::String);
        EXPECT_EQ(timestamp->text.toStdString(), d.timestamp);
    }

    const LogCapture log;
    recorder.recordInstallerId("12345");
    EXPECT_EQ(test::utf8(log.lines()), test::utf8({"Written id: 12345."}));
    const auto id = store.value(privacyKey, "Mpid");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->type, RegistryType::String);
    EXPECT_EQ(id->text.toStdString(), "12345");
    // All three live in the one key, in the native view only.
    EXPECT_EQ(store.valueNames("software\\velmora\\lumo5\\privacy"),
              QStringList({"DataCollectionConsent", "DataCollectionConsentTimestamp", "Mpid"}));
    // Nothing is written to the 32-bit view.
    EXPECT_FALSE(store.keyExists(privacyKey, platform::RegistryView::Bit32));
}

TEST_F(ConsentRecord, AStoreThatCannotBeWrittenIsLoggedAndPassedOver) {
    // A folder where the database should be: the key cannot be created at all. SQLite cannot
    // open it (14), the system says it is a directory (EISDIR, 21).
    {
        // A directory at the database path makes the store unable to create the key; each call
        // must log only the one failure line and return without throwing.
        ASSERT_TRUE(QDir(folder.path()).mkdir("blocked.sqlite3"));
        RegistryStore store(folder.filePath("blocked.sqlite3"));
        RegistryConsentRecorder recorder(store, "http://127.0.0.1:9", [] { return mayFirst; });
        const QString createFailed =
            "Failed to create key: SOFTWARE\\Velmora\\Lumo5\\Privacy\\, result=14, gle=21";
        // Calls 0 and 1 record yes and no, and call 2 records the id; each is captured on its own.
        for (int call = 0; call < 3; ++call) {
            SCOPED_TRACE(call);
            const LogCapture log;
            if (call == 2)
                recorder.recordInstallerId("12345");
            else
                recorder.recordConsentDecision(call == 0);
            EXPECT_EQ(test::utf8(log.lines()), test::utf8({createFailed}));
        }
    }

    // A database that holds the key but cannot be written: each value fails on its own, and
    // the other is still attempted. SQLite reports it read-only (8), with no system error.
    {
        RegistryStore store(databasePath());
        RegistryConsentRecorder recorder(store, "http://127.0.0.1:9", [] { return mayFirst; });
        recorder.recordConsentDecision(true);
        recorder.recordInstallerId("first");
    }
    // Declared before the store and recorder, so it is destroyed after them and the file stays
    // locked while they run.
    const UnwritableFile locked(databasePath());
    if (!locked.ok())
        GTEST_SKIP() << "cannot make a file unwritable here";
    RegistryStore store(databasePath());
    RegistryConsentRecorder recorder(store, "http://127.0.0.1:9",
                                     [] { return mayFirst + 3600LL * 10'000'000; });
    const LogCapture log;
    recorder.recordConsentDecision(false);
    recorder.recordInstallerId("second");
    // One line for each value that fails: the decision, its timestamp, and the id, whose line
    // carries the SQLite code and the system error.
    EXPECT_EQ(test::utf8(log.lines()),
              test::utf8({"Failed to wite data consent key.", "Failed to write data consent key.",
                          "Failed to write id key; result=8, gle=0"}));
    // The values from the first block are still there, so the failed writes changed nothing.
    EXPECT_EQ(store.value(privacyKey, "DataCollectionConsent")->number, 1u);
    EXPECT_EQ(store.value(privacyKey, "Mpid")->text.toStdString(), "first");
}

TEST_F(ConsentRecord, ATimeThatCannotBeWrittenKeepsTheDecision) {
    {
        RegistryStore store(databasePath());
        RegistryConsentRecorder recorder(store, "http://127.0.0.1:9", [] { return mayFirst; });
        // The trigger below needs the key_values table, so it must exist before the database is
        // opened directly.
        recorder.recordInstallerId("first"); // makes the store and the key
    }
    // The store refuses the time alone, as a full disk or a damaged page might.
    sqlite3* database = nullptr;
    // encodeName turns the path into the file system's encoding for the C API.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &database), SQLITE_OK);
    // The trigger aborts only inserts of the timestamp value; every other name is written as
    // usual.
    const int created = sqlite3_exec(
        database,
        "CREATE TRIGGER no_time BEFORE INSERT ON key_values "
        "WHEN NEW.name = 'DataCollectionConsentTimestamp' BEGIN SELECT RAISE(ABORT, 'no'); END;",
        nullptr, nullptr, nullptr);
    // Closed before checking the result, so the handle is released even when the trigger could not
    // be created, and before the store reopens the file.
    sqlite3_close(database);
    ASSERT_EQ(created, SQLITE_OK);

    RegistryStore store(databasePath());
    RegistryConsentRecorder recorder(store, "http://127.0.0.1:9", [] { return mayFirst; });
    const LogCapture log;
    // The decision is written and logged, then the timestamp fails; the decision is not rolled
    // back.
    recorder.recordConsentDecision(true);
    EXPECT_EQ(test::utf8(log.lines()),
              test::utf8({"Written user decision about data consent: true.",
                          "Failed to write data consent key."}));
    ASSERT_TRUE(store.value(privacyKey, "DataCollectionConsent"));
    EXPECT_EQ(store.value(privacyKey, "DataCollectionConsent")->number, 1u);
    EXPECT_FALSE(store.value(privacyKey, "DataCollectionConsentTimestamp"));
}

} // namespace
} // namespace lumo
