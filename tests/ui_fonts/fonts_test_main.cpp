#include "core/folders.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

// A plain desktop install whose only fonts are DejaVu's: the system's font rules, but no
// folder of faces besides DejaVu's. Set before the application starts, when the toolkit
// reads the font configuration.
int main(int argc, char** argv) {
    lumo::test::useFreshSystemRoot();
    lumo::ensureLogsDir();
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    if (!QDir(dejaVu).exists(QStringLiteral("DejaVuSans.ttf"))) {
        std::fputs("DejaVu Sans is not installed (Debian package fonts-dejavu-core)\n", stderr);
        return 1;
    }
    QTemporaryDir configuration;
    QFile file(configuration.filePath(QStringLiteral("fonts.conf")));
    if (!configuration.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig>\n"
                              "  <dir>%1</dir>\n"
                              "  <cachedir>%2</cachedir>\n"
                              "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                              "</fontconfig>\n")
                   .arg(dejaVu, configuration.filePath(QStringLiteral("cache")))
                   .toUtf8());
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()));
    qunsetenv("FONTCONFIG_PATH");
    // The rules include the user's own font settings, which may name folders of their own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
