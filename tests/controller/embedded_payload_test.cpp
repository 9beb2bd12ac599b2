#include "controller/embedded_payload.h"

#include "core/base64.h"
#include "core/payload_marker.h"
#include "tests/support/test_files.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using lumo::EmbeddedPayload;

const QByteArray programImage = QByteArray("\x7f"
                                           "ELF\x02\x01\x01",
                                           7) +
                                QByteArray(3000, '\0') + "some program text" +
                                QByteArray(100, '\xff');

QByteArray document(const QByteArray& mpid, const QByteArray& timestamp = "2024-05-01T10:00:00Z") {
    return "<fileid><mpid>" + mpid + "</mpid><timestamp>" + timestamp + "</timestamp></fileid>";
}

struct Read {
    bool read = false;
    std::optional<QByteArray> mpid;
    std::optional<QByteArray> timestamp;
};

Read readFile(const QByteArray& content) {
    QTemporaryDir folder;
    const QString path = folder.filePath("installer");
    EXPECT_TRUE(lumo::test::writeFile(path, content));
    EmbeddedPayload payload(path);
    Read result;
    result.read = payload.readPayload();
    result.mpid = payload.installerId();
    result.timestamp = payload.downloadTimestamp();
    return result;
}

TEST(EmbeddedPayload, FindsThePayloadAfterTheFirstMarker) {
    const QByteArray marker = lumo::payloadMarker();
    // Compared in halves: the whole marker in this program would be found by the last test.
    ASSERT_EQ(marker.size(), 32);
    ASSERT_EQ(marker.first(16), "THVtbyBJbnN0YWxs");
    ASSERT_EQ(marker.sliced(16), "ZXIgTWFya2VyCg==");
    const QByteArray first = document("A1").toBase64();
    const QByteArray second = document("B2", "2030-01-01T00:00:00Z").toBase64();
    const QByteArray urlSafe =
        document("?>>?").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    ASSERT_TRUE(urlSafe.contains('_') || urlSafe.contains('-'));

    const struct {
        const char* name;
        QByteArray content;
        Read expected;
    } cases[] = {
        {"terminated, with more after it",
         programImage + marker + first + '\0' + "trailing" + '\0',
         {true, "A1", "2024-05-01T10:00:00Z"}},
        {"marker twice: the first counts",
         programImage + marker + first + '\0' + marker + second + '\0',
         {true, "A1", "2024-05-01T10:00:00Z"}},
        {"no terminator: read to the end",
         programImage + marker + second,
         {true, "B2", "2030-01-01T00:00:00Z"}},
        {"URL-safe alphabet, unpadded",
         marker + urlSafe + '\0',
         {true, "?>>?", "2024-05-01T10:00:00Z"}},
        {"document without the values",
         marker + QByteArray("<other/>").toBase64(),
         {true, std::nullopt, std::nullopt}},
        {"only an id",
         marker + QByteArray("<fileid><mpid>X</mpid></fileid>").toBase64(),
         {true, "X", std::nullopt}},
        {"marker at the very end", programImage + marker, {}},
        {"terminator right after the marker", programImage + marker + '\0' + first, {}},
        {"no marker", programImage + first, {}},
        {"the halves apart",
         programImage + lumo::payloadMarkerFirstHalf + '\0' + lumo::payloadMarkerSecondHalf + first,
         {}},
        {"shorter than the marker", marker.left(31), {}},
        {"empty file", "", {}},
        {"payload is no XML", marker + QByteArray("not xml").toBase64(), {}},
    };
    for (const auto& test : cases) {
        testing::internal::CaptureStderr();
        const Read read = readFile(test.content);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.read, test.expected.read) << test.name;
        EXPECT_EQ(read.mpid, test.expected.mpid) << test.name;
        EXPECT_EQ(read.timestamp, test.expected.timestamp) << test.name;
    }
}

TEST(EmbeddedPayload, MalformedBase64ReachesTheCaller) {
    const QByteArray marker = lumo::payloadMarker();
    QByteArray broken = document("A1").toBase64();
    broken.insert(8, '\n');
    QTemporaryDir folder;
    ASSERT_TRUE(lumo::test::writeFile(folder.filePath("lines"), marker + broken + '\0'));
    ASSERT_TRUE(lumo::test::writeFile(folder.filePath("lone"), marker + "QUJDQ"));
    EXPECT_THROW(EmbeddedPayload(folder.filePath("lines")).readPayload(), lumo::Base64Error);
    EXPECT_THROW(EmbeddedPayload(folder.filePath("lone")).readPayload(), std::out_of_range);
}

TEST(EmbeddedPayload, WhatIsNoReadableFileGivesFalse) {
    QTemporaryDir folder;
    for (const QString& path :
         {folder.filePath("missing"), folder.path(), QString(), QStringLiteral("/dev/null")}) {
        EmbeddedPayload payload(path);
        EXPECT_FALSE(payload.readPayload()) << path.toStdString();
        EXPECT_EQ(payload.installerId(), std::nullopt);
    }
}

TEST(EmbeddedPayload, MegabytesOfPayloadAreReadInOnePass) {
    const QByteArray id(3 * 1024 * 1024, 'i');
    QByteArray image = programImage.repeated(1000);
    QTemporaryDir folder;
    ASSERT_TRUE(lumo::test::writeFile(folder.filePath("big"),
                                      image + lumo::payloadMarker() + document(id).toBase64()));
    QElapsedTimer timer;
    timer.start();
    EmbeddedPayload payload(folder.filePath("big"));
    ASSERT_TRUE(payload.readPayload());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(payload.installerId(), id);
}

TEST(EmbeddedPayload, TheOwnProgramCarriesNoPayload) {
    // The test program holds the marker halves but never the joined marker.
    EmbeddedPayload payload;
    EXPECT_FALSE(EmbeddedPayload::defaultFile().isEmpty());
    EXPECT_FALSE(payload.readPayload());
}

qint64 secondsAt(const char* isoTime) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(isoTime), Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << isoTime;
    return time.toSecsSinceEpoch();
}

TEST(InstallerExpiry, TimestampsAreReadFieldByFieldAsFarAsTheyMatch) {
    const struct {
        const char* text;
        qint64 seconds;
    } cases[] = {
        {"2024-05-01T10:00:00Z", secondsAt("2024-05-01T10:00:00Z")},
        {"2024-05-01T10:00:00", secondsAt("2024-05-01T10:00:00Z")},       // no Z: the same
        {"2024-05-01T10:00:00+02:00", secondsAt("2024-05-01T10:00:00Z")}, // the rest is ignored
        {"2024-05-01", secondsAt("2024-05-01T00:00:00Z")},
        {"2024-05-01T1", secondsAt("2024-05-01T01:00:00Z")},
        {"2024-5-1T9:7:3Z", secondsAt("2024-05-01T09:07:03Z")},
        {"2024-02-30T00:00:00Z", secondsAt("2024-03-01T00:00:00Z")}, // rolls over
        {"2024-12-31T23:59:60Z", secondsAt("2025-01-01T00:00:00Z")},
        // A field out of its range stops the reading: month and day stay zero, which is the
        // last day of the year before.
        {"2024-13-01T10:00:00Z", secondsAt("2023-12-31T00:00:00Z")},
        {"2024-05-01T24:00:00Z", secondsAt("2024-05-01T00:00:00Z")},
        {"20240-05-01T10:00:00Z", secondsAt("2023-12-31T00:00:00Z")},
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:01Z", 1},
        {"1969-12-31T23:59:59Z", -1},
        {"0000-01-01T00:00:00Z", -1},
        {"never", -1},
        {"", -1},
        {" 2024-05-01T10:00:00Z", -1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(lumo::downloadTimeSeconds(test.text), test.seconds) << test.text;
}

TEST(InstallerExpiry, ExpiresTenDaysAfterTheDownload) {
    constexpr qint64 unitsPerSecond = 10'000'000;
    const qint64 deadline = secondsAt("2024-05-11T10:00:00Z") * unitsPerSecond;
    const struct {
        const char* timestamp;
        qint64 now;
        bool expired;
    } cases[] = {
        {"2024-05-01T10:00:00Z", deadline, false},
        {"2024-05-01T10:00:00Z", deadline + 1, true},
        {"2024-05-01T10:00:00", deadline, false},
        {"2024-05-01T10:00:00", deadline + 1, true},
        {"2024-05-01T10:00:00Z", secondsAt("2024-05-01T10:00:00Z") * unitsPerSecond, false},
        {"2024-05-01T10:00:00Z", 0, false},
        {"never", deadline, true},
        {"never", 864'000 * unitsPerSecond - unitsPerSecond, false}, // -1 s plus ten days
        {"never", 864'000 * unitsPerSecond - unitsPerSecond + 1, true},
        {"9999-12-31T23:59:59Z", deadline, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(lumo::isInstallerExpiredAt(test.timestamp, test.now), test.expired)
            << test.timestamp << " at " << test.now;

    // The reader's own entry point counts in milliseconds of a date-time.
    const EmbeddedPayload payload(QString{});
    const QDateTime end =
        QDateTime::fromString(QStringLiteral("2024-05-11T10:00:00Z"), Qt::ISODate);
    EXPECT_FALSE(payload.isInstallerExpired("2024-05-01T10:00:00Z", end));
    EXPECT_TRUE(payload.isInstallerExpired("2024-05-01T10:00:00Z", end.addMSecs(1)));
    EXPECT_FALSE(payload.isInstallerExpired("2024-05-01T10:00:00Z",
                                            end.toTimeZone(QTimeZone("Asia/Tokyo"))));
}

} // namespace
