#include "core/base64.h"

#include <gtest/gtest.h>

namespace {

using lumo::decodeBase64;

TEST(Base64, StandardAndUrlSafeAlphabetsDecodeToTheSameBytes) {
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte.append(char(value));
    everyByte += everyByte; // a length of 512 leaves a last group of two characters
    const QByteArray standard = everyByte.toBase64();
    const QByteArray urlSafe = everyByte.toBase64(QByteArray::Base64UrlEncoding);
    ASSERT_NE(standard, urlSafe);
    ASSERT_TRUE(urlSafe.contains('-') && urlSafe.contains('_'));
    EXPECT_EQ(decodeBase64(standard), everyByte);
    EXPECT_EQ(decodeBase64(urlSafe), everyByte);
    EXPECT_EQ(decodeBase64(everyByte.toBase64(QByteArray::Base64UrlEncoding |
                                              QByteArray::OmitTrailingEquals)),
              everyByte);
}

TEST(Base64, PaddingIsOptionalAndEndsItsGroup) {
    const struct {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QUI.", "AB"},
        {"QQ==", "A"},
        {"QQ..", "A"},
        {"QQ=.", "A"},
        {"QUI", "AB"}, // unpadded last group of three characters
        {"QQ", "A"},   // and of two
        {"QUJDQQ", "ABCA"},
        {"QQ=xQUJD", "AABC"}, // what follows the padding in its group is not looked at
        {"QQ=!QUJD", "AABC"},
        {"QUI=QQ", "ABA"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(decodeBase64(test.text), test.bytes) << test.text;
}

TEST(Base64, CharactersOutsideBothAlphabetsAreRefused) {
    for (const char* text : {"QUJD\nQUJD", "QUJD\r\nQUJD", "QU JD", "QUJD QUJ", "=QUJ", "Q=JD",
                             ".QUJ", "QUJ*", "QU\xc3\xa9"}) {
        try {
            decodeBase64(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const lumo::Base64Error& error) {
            EXPECT_STREQ(error.what(), "Input is not valid base64-encoded data.");
        }
    }
}

TEST(Base64, ASingleCharacterInTheLastGroupIsOutOfRange) {
    EXPECT_THROW(decodeBase64("Q"), std::out_of_range);
    EXPECT_THROW(decodeBase64("QUJDQ"), std::out_of_range);
    EXPECT_THROW(decodeBase64("QUJD="), std::out_of_range);
}

} // namespace
