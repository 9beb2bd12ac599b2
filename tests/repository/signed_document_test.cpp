/*
 * Checks the strict UTC timestamp reader and writer, and the version and expiry pair read from a
 * JSON object. One form is accepted, each near miss must come back invalid or throw JsonError, and
 * writing then reading must give back the same values.
 */
#include "core/json.h"
#include "repository/signed_document.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SignedDocument, TimesAreReadOnlyInTheirOneForm) {
    EXPECT_EQ(parseUtcTime("2030-01-31T12:05:09Z"),
              QDateTime(QDate(2030, 1, 31), QTime(12, 5, 9), QTimeZone::utc()));
    // Each near miss differs from the accepted form in one respect: no Z, a space separator, an
    // unpadded month, a day February lacks, hour 24, a numeric offset, a leading space, or empty
    // text.
    for (const char* text : {"2030-01-31T12:05:09", "2030-01-31 12:05:09Z", "2030-1-31T12:05:09Z",
                             "2030-02-30T12:05:09Z", "2030-01-31T24:00:00Z",
                             "2030-01-31T12:05:09+00:00", " 2030-01-31T12:05:09Z", ""})
        EXPECT_FALSE(parseUtcTime(text).isValid()) << text;
    const QDateTime time(QDate(2031, 7, 4), QTime(1, 2, 3), QTimeZone::utc());
    EXPECT_EQ(formatUtcTime(time), "2031-07-04T01:02:03Z");
    EXPECT_EQ(parseUtcTime(formatUtcTime(time)), time);
}

TEST(SignedDocument, VersionAndExpiryAreRequiredAndWellFormed) {
    const auto parse = [](const char* json) {
        return parseDocumentValidity(QJsonDocument::fromJson(json).object());
    };
    const DocumentValidity validity =
        parse(R"({"version": 42, "expires": "2030-01-01T00:00:00Z"})");
    EXPECT_EQ(validity.version, 42);
    EXPECT_EQ(validity.expires, QDateTime(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // Refused in turn: a missing version, a missing expiry, a version given as a string, a
    // negative one, a fractional one, one too large for an integer, and an expiry that is not a
    // timestamp.
    for (const char* json : {R"({"expires": "2030-01-01T00:00:00Z"})", R"({"version": 42})",
                             R"({"version": "42", "expires": "2030-01-01T00:00:00Z"})",
                             R"({"version": -1, "expires": "2030-01-01T00:00:00Z"})",
                             R"({"version": 1.5, "expires": "2030-01-01T00:00:00Z"})",
                             R"({"version": 1e20, "expires": "2030-01-01T00:00:00Z"})",
                             R"({"version": 1, "expires": "tomorrow"})"})
        EXPECT_THROW(parse(json), JsonError) << json;

    // Written into an empty object and read back, both fields must survive, so the writer uses the
    // same keys and time form that the parser demands.
    QJsonObject written;
    writeDocumentValidity(written, validity);
    const DocumentValidity read = parseDocumentValidity(written);
    EXPECT_EQ(read.version, validity.version);
    EXPECT_EQ(read.expires, validity.expires);
}

} // namespace
} // namespace lumo
