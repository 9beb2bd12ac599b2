#include "core/payload_marker.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString binFolder = QStringLiteral(LUMO_BIN_DIR);

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EmbeddedPayloadBinary, BuiltProgramsDoNotHoldTheWholeMarker) {
    const QByteArray marker = lumo::payloadMarker();
    ASSERT_EQ(marker.size(), 32);
    for (const char* program : {"lumo-initial-installer", "lumo-repo"}) {
        const QByteArray content = contentOf(binFolder + u'/' + QLatin1String(program));
        ASSERT_GT(content.size(), 100000) << program;
        EXPECT_TRUE(content.contains(lumo::payloadMarkerFirstHalf)) << program;
        EXPECT_FALSE(content.contains(marker)) << program;
    }
}

int runTool(const QString& program, const QStringList& arguments, const QString& root = {},
            QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!root.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMO_SYSTEM_ROOT", root);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("LUMO5_INSTALLER_LOGS_LEVEL");
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -999;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -998;
}

QStringList logMessages(const QString& root) {
    const QString folder = root + "/var/opt/Velmora/Logs/Lumo5 Initial Installer";
    const QStringList files = QDir(folder).entryList({"*.log"}, QDir::Files);
    if (files.size() != 1)
        return {};
    QStringList messages;
    for (const QString& line : QString::fromUtf8(contentOf(folder + u'/' + files.first()))
                                   .split(u'\n', Qt::SkipEmptyParts))
        messages.append(line.section(u' ', 1));
    return messages;
}

// A stamped copy of the real installer reads the payload from its own file.
TEST(EmbeddedPayloadBinary, StampedInstallerReadsItsOwnDownloadTime) {
    QTemporaryDir work;
    const QString repository = work.filePath("repository");
    QString output;
    ASSERT_EQ(runTool(binFolder + "/lumo-repo", {"sample", repository}, {}, &output), 0)
        << output.toStdString();

    const QString fresh = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const struct {
        const char* name;
        QString timestamp;
        bool expired;
    } cases[] = {
        {"downloaded just now", fresh, false},
        {"downloaded long ago", "2020-01-01T00:00:00Z", true},
    };
    for (const auto& test : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(lumo::test::trustKeyFile(root.path(), repository + ".pub"));
        const QString installer = root.filePath("lumo-initial-installer");
        ASSERT_EQ(runTool(binFolder + "/lumo-repo",
                          {"stamp", binFolder + "/lumo-initial-installer", installer, "--mpid",
                           "A1", "--timestamp", test.timestamp},
                          {}, &output),
                  0)
            << output.toStdString();

        // Quiet mode answers the expired page at once, so both runs end by themselves.
        ASSERT_EQ(runTool(installer, {"--quiet", "--no-default-repo", "--repo=" + repository},
                          root.path(), &output),
                  0)
            << test.name << output.toStdString();
        const QStringList messages = logMessages(root.path());
        const QString log = messages.join(u'\n');
        EXPECT_FALSE(messages.contains("Failed to read and parse installer embedded payload"))
            << test.name << log.toStdString();
        EXPECT_EQ(messages.contains("Installer expired. It was downloaded at " + test.timestamp),
                  test.expired)
            << test.name << log.toStdString();
        // The id is asked for only after the expiry check let the run go on.
        EXPECT_EQ(messages.contains("Failed to get mpid value"), false) << test.name;
        EXPECT_EQ(messages.contains("Started the Main Installer"), !test.expired)
            << test.name << log.toStdString();

        // What the installed product will find, as an administrator sees it with lumo-reg.
        const int query =
            runTool(binFolder + "/lumo-reg", {"query", "HKLM\\SOFTWARE\\Velmora\\Lumo5\\Privacy"},
                    root.path(), &output);
        if (test.expired) {
            EXPECT_EQ(query, 1) << test.name << output.toStdString(); // nothing recorded
            continue;
        }
        EXPECT_EQ(query, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("    Mpid    REG_SZ    A1\n")) << output.toStdString();
        EXPECT_TRUE(output.contains("    DataCollectionConsent    REG_DWORD    0x0\n"))
            << output.toStdString();
        EXPECT_TRUE(output.contains("    DataCollectionConsentTimestamp    REG_SZ    "))
            << output.toStdString();
    }
}

} // namespace
