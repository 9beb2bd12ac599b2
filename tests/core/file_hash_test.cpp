/*
 * Checks sha256HexOfFile against known SHA-256 digests by rewriting one temporary file for each
 * content. It also checks that a missing path, a folder and an endless device each give no digest.
 */
#include "core/file_hash.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(Sha256HexOfFile, KnownDigests) {
    QTemporaryDir folder;
    const std::pair<QByteArray, QString> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Many read chunks, one of them partial.
        {QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [content, digest] : cases) {
        const QString path = folder.filePath("file");
        QFile file(path);
        // Truncate matters because every case reuses the same path, so a shorter content must not
        // keep the tail of the one written before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(sha256HexOfFile(path), digest) << content.size() << " bytes";
    }
}

TEST(Sha256HexOfFile, NothingForWhatCannotBeRead) {
    QTemporaryDir folder;
    EXPECT_EQ(sha256HexOfFile(folder.filePath("absent")), std::nullopt);
    EXPECT_EQ(sha256HexOfFile(folder.path()), std::nullopt);
    // /dev/zero never reaches end of file, yet the call is expected to return with nothing rather
    // than keep hashing.
    EXPECT_EQ(sha256HexOfFile("/dev/zero"), std::nullopt);
}

} // namespace
} // namespace lumo
