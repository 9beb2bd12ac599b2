#include "core/folders.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    lumo::test::useFreshSystemRoot();
    // As at start-up: the logs folder exists before anything logs.
    lumo::ensureLogsDir();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
