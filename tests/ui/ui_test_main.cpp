/*
 * Runs the UI tests in one widget application over a fresh system root and logs folder.
 */
#include "core/folders.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    lumo::test::useFreshSystemRoot();
    lumo::ensureLogsDir();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
