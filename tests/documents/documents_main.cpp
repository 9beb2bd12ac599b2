#include "core/folders.h"
#include "tests/support/test_environment.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Text documents need the GUI application for their fonts; no window is ever shown.
int main(int argc, char** argv) {
    lumo::test::useFreshSystemRoot();
    lumo::ensureLogsDir();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
