/*
 * Checks that readProtectedFile gives a file's content only when nobody but its owner can change
 * it, and otherwise names the problem in a fixed text. It also checks the same rule for folders in
 * protectedFolderProblem, which gives no value for an acceptable folder.
 */
#include "platform/protected_files.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::platform {
namespace {

TEST(ProtectedFiles, OnlyFilesNobodyElseCouldWriteAreRead) {
    QTemporaryDir folder;
    const QString key = folder.filePath("key.pub");
    ASSERT_TRUE(test::writeFile(key, "public key\n"));
    struct Case {
        const char* name;
        std::function<bool()> prepare;
        const char* problem; // empty: read
    };
    // The problem text carries the octal mode. Content is present exactly when the problem is
    // empty.
    const Case cases[] = {
        {"owner-writable", [&] { return ::chmod(QFile::encodeName(key), 0644) == 0; }, ""},
        {"read-only", [&] { return ::chmod(QFile::encodeName(key), 0444) == 0; }, ""},
        {"group-writable", [&] { return ::chmod(QFile::encodeName(key), 0664) == 0; },
         "writable by group or others (mode 0664)"},
        {"world-writable", [&] { return ::chmod(QFile::encodeName(key), 0646) == 0; },
         "writable by group or others (mode 0646)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(test.prepare());
        const ProtectedFile file = readProtectedFile(key, 4096);
        EXPECT_EQ(file.problem.toStdString(), test.problem);
        EXPECT_EQ(file.content.has_value(), QByteArray(test.problem).isEmpty());
        if (file.content) {
            EXPECT_EQ(*file.content, "public key\n");
        }
    }

    // The remaining refusals: a file over the byte limit, a symbolic link, a FIFO and a missing
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(key), 0644), 0);
    EXPECT_EQ(readProtectedFile(key, 5).problem, "larger than 5 bytes");
    ASSERT_TRUE(QFile::link(key, folder.filePath("link.pub")));
    EXPECT_EQ(readProtectedFile(folder.filePath("link.pub"), 4096).problem, "a symbolic link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("fifo.pub")), 0644), 0);
    EXPECT_EQ(readProtectedFile(folder.filePath("fifo.pub"), 4096).problem, "not a regular file");
    EXPECT_FALSE(readProtectedFile(folder.filePath("missing.pub"), 4096).content);
    // Only root may give the file to another owner, so this case runs only as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(key), 65534, 65534), 0);
        EXPECT_EQ(readProtectedFile(key, 4096).problem, "owned by another user (uid 65534)");
    }
}

TEST(ProtectedFiles, FolderMayBeWrittenByItsOwnerOnly) {
    QTemporaryDir parent;
    const QString folder = parent.filePath("trusted-keys");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The sticky bit in 01777 does not make a world-writable folder acceptable, and the text then
    // shows four octal digits.
    const std::pair<mode_t, const char*> cases[] = {
        {0755, ""},
        {0700, ""},
        {0775, "writable by group or others (mode 0775)"},
        {01777, "writable by group or others (mode 1777)"},
    };
    for (const auto& [mode, problem] : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder), mode), 0);
        // value_or maps "no problem" to an empty text, so it compares with the empty expectations.
        EXPECT_EQ(protectedFolderProblem(folder).value_or(QString()).toStdString(), problem)
            << std::oct << mode;
    }
    ASSERT_TRUE(test::writeFile(parent.filePath("file"), "x"));
    EXPECT_EQ(protectedFolderProblem(parent.filePath("file")), QString("not a folder"));
}

} // namespace
} // namespace lumo::platform
