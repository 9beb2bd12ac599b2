/*
 * Tests the minisign-compatible signing code: parsing and writing key files, signing data and
 * files, and verifying signatures. Fixed key, data and signature texts made by minisign pin
 * byte-for-byte agreement with it. Freshly generated keys drive the round trips and the tables of
 * refused inputs, and each refusal is checked against the exact start of its error message. The
 * small helpers build damaged inputs from valid texts by replacing one line, toggling one bit of a
 * byte, or setting a spare base64 bit. File readers are also checked for size limits, non-regular
 * files, and for never replacing existing key files.
 */
#include "core/signature.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumo {
namespace {

using test::contentOf;
using test::writeFile;

// Made by minisign 0.11: "minisign -G -W" (which leaves the key's checksum zero), then "minisign -S
// -t ..." and "minisign -S -l -t ..." of fixtureData.
const QByteArray fixturePublicKey = R"(untrusted comment: minisign public key 1761B06A60F12E07
RWQHLvFgarBhF4lTsb6H/CHqPbJE2kQhnH3vPE/0CTA7UVQ51RC1SE0K
)";
// The no-checksum cases in KeyFilesAreParsedStrictly damage this text directly, so their refusals
// come from the public-half check, not from a checksum.
const QByteArray fixtureSecretKey = R"(untrusted comment: minisign encrypted secret key
RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABy7xYGqwYReVP3kx4O2pmbmdf+tldIBPCa4fm1tfpjPMa201My8KqYlTsb6H/CHqPbJE2kQhnH3vPE/0CTA7UVQ51RC1SE0KAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=
)";
const QByteArray fixtureData = "Repository index, signed with minisign.\n";
// The tabs in fixtureSignature's raw string are literal, so this must equal its trusted comment
// line after the prefix.
const QByteArray fixtureComment = "timestamp:1700000000\tfile:index.json\thashed";
const QByteArray fixtureSignature = R"(untrusted comment: signature from minisign secret key
RUQHLvFgarBhFzoHqfVMhRRMhQCCe3q1Tl7ZWj40NLGeipq9LIF/EFruVokbYBFkHQabU2oVd349VEJUdTnwQM7xLnnHdiyOZQk=
trusted comment: timestamp:1700000000	file:index.json	hashed
zv4Fts4NOWKPwV/KdN7rKUqpuZV5eJHo6P/4hSmjmRCt8eSZbG30/wpezENzg/i1bz1nmV3oJPEIepvIrSASCw==
)";
// Made with the -l option named above; verification must accept it as well and return its own
// trusted comment.
const QByteArray fixtureLegacySignature = R"(untrusted comment: signature from minisign secret key
RWQHLvFgarBhF/7uHnNrd8Za/900WxM389NO5LJk03YSB/JyRsBpHnLYSXLQf8vD2wZeDahYH5PlaQTDo3LeFgEMsJJbpUEwgQ0=
trusted comment: legacy comment
aM32ICC/oeYj82unRkjuysGPB1MnwkYy/EPNsqCa0URSFnYuBLnmgDHJKHg42vvRBj0REzIslbke1QesJ93vCw==
)";
// "minisign -G" with a password.
const QByteArray encryptedSecretKey = R"(untrusted comment: minisign encrypted secret key
RWRTY0IyzvXsIAyceZhbzJcL1J04kKQq4Mn0S81CzOnvWkY600gAAAACAAAAAAAAAEAAAAAASuFbGOev0sDQC6re2ObCro/wJPT9Qy5llkpNeKFhOJUwWstxJpNPrSYiSRLf/bLakKWVTPhRuU3MDvovuHUF8u0cUhNXTfgaO2p0Sv3tdhN+LcTK6TZLoHYSjMsL2U5FSBr/W7u6ncA=
)";

// On a parse failure this records a non-fatal failure and returns a default PublicKey, so callers
// keep running and fail at their comparisons instead.
PublicKey fixturePublic() {
    const std::optional<PublicKey> key = parsePublicKey(fixturePublicKey, nullptr);
    EXPECT_TRUE(key);
    return key.value_or(PublicKey{});
}

// Each call generates a new key pair; a failure records the generator's error and yields a default
// SecretKey.
SecretKey newKey() {
    QString error;
    const std::optional<SecretKey> key = generateSecretKey(&error);
    EXPECT_TRUE(key) << error.toStdString();
    return key.value_or(SecretKey{});
}

// Splitting on '\n' gives a trailing empty element for a text ending in a newline, e.g. "a\nb\n"
// gives "a", "b", "". value() returns an empty array for an index past the end.
QByteArray lineOf(const QByteArray& text, int index) {
    return text.split('\n').value(index);
}

// The index must exist, since operator[] is used. Joining with '\n' keeps a final newline, because
// the split left an empty last element.
QByteArray withLine(const QByteArray& text, int index, const QByteArray& line) {
    QList<QByteArray> lines = text.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// Taken by value, so the caller's bytes stay as they were. XOR with 0x01 toggles the lowest bit,
// e.g. 'p' (0x70) becomes 'q' (0x71).
QByteArray flipped(QByteArray bytes, qsizetype index) {
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

// Base64 of a length that leaves spare bits in its last character, with the lowest one set.
QByteArray withSpareBit(QByteArray line) {
    // Index in this string is the six-bit value each base64 character stands for.
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The line must end in '=' padding; the character before the first '=' is the last one that
    // carries data.
    const qsizetype last = line.indexOf('=') - 1;
    // With one '=' the last character holds 2 unused bits, and with two '=' it holds 4. Toggling
    // bit 0 therefore decodes to the same bytes, but in a spelling that a canonical decoder
    // refuses.
    line[last] = alphabet[alphabet.indexOf(line[last]) ^ 1];
    return line;
}

// Checks both directions of compatibility. The secret key yields the fixture public key and its
// id, signing reproduces minisign's file exactly, and minisign's normal, CRLF and legacy
// signatures all verify.
TEST(Signature, ReadsMinisignFilesAndSignsExactlyAsMinisignDoes) {
    QString error;
    const std::optional<SecretKey> secret = parseSecretKey(fixtureSecretKey, &error);
    ASSERT_TRUE(secret) << error.toStdString();
    const PublicKey publicKey = fixturePublic();
    EXPECT_EQ(secret->publicKey, publicKey);
    EXPECT_EQ(keyIdText(publicKey.id), "1761B06A60F12E07");

    // Ed25519 is deterministic: same key, data and comment give minisign's very file.
    EXPECT_EQ(signData(fixtureData, *secret, fixtureComment, &error), fixtureSignature)
        << error.toStdString();
    // Writing the public key back must give the fixture text exactly, comment line and final
    // newline included.
    EXPECT_EQ(publicKeyFileText(publicKey), fixturePublicKey);

    // With CRLF endings the trusted comment must still come back equal to fixtureComment, so no
    // '\r' may be left in it.
    const QByteArray withCrLf = QByteArray(fixtureSignature).replace("\n", "\r\n");
    for (const auto& [signature, comment] : {std::pair{fixtureSignature, fixtureComment},
                                             {withCrLf, fixtureComment},
                                             {fixtureLegacySignature, "legacy comment"}}) {
        const std::optional<VerifiedSignature> verified =
            verifySignature(fixtureData, signature, {publicKey}, &error);
        ASSERT_TRUE(verified) << error.toStdString();
        EXPECT_EQ(verified->keyId, publicKey.id);
        EXPECT_EQ(verified->trustedComment, comment);
    }
}

TEST(Signature, SignedDataAndFilesVerify) {
    QTemporaryDir folder;
    const SecretKey key = newKey();
    const SecretKey other = newKey();
    // Several read chunks, the last one partial.
    QByteArray content;
    // Appending numbered words stops at the first total past 700 KiB, so the size is not a round
    // number.
    for (int i = 0; content.size() < 700 * 1024; ++i)
        content += QByteArray::number(i) + ' ';
    const QString path = folder.filePath("packages.json");
    ASSERT_TRUE(writeFile(path, content));
    // Only the file name enters the comment, not the folder, together with the given timestamp and
    // the hashed marker.
    const QByteArray comment = defaultTrustedComment(path, 1715000000);
    EXPECT_EQ(comment, "timestamp:1715000000\tfile:packages.json\thashed");

    QString error;
    const std::optional<QByteArray> fromFile = signFile(path, key, comment, &error);
    ASSERT_TRUE(fromFile) << error.toStdString();
    // The streamed digest is the digest of the whole.
    EXPECT_EQ(signData(content, key, comment, &error), fromFile);
    ASSERT_TRUE(writeFile(path + ".minisig", *fromFile));

    // The signer's key among others, one of them sharing its id.
    PublicKey sameId = other.publicKey;
    // A different key with the signer's id comes before the real one. Verification must go past a
    // same-id key whose check fails instead of stopping at the first id match.
    sameId.id = key.publicKey.id;
    const QList<PublicKey> trusted = {other.publicKey, sameId, key.publicKey};
    // In-memory and file verification must give the same result for the same bytes.
    for (const std::optional<VerifiedSignature>& verified :
         {verifySignature(content, *fromFile, trusted, &error),
          verifyFileSignature(path, path + ".minisig", trusted, &error)}) {
        ASSERT_TRUE(verified) << error.toStdString();
        EXPECT_EQ(verified->keyId, key.publicKey.id);
        EXPECT_EQ(verified->trustedComment, comment);
    }
    // An empty comment and empty data are fine.
    const std::optional<QByteArray> empty = signData("", key, "", &error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(verifySignature("", *empty, {key.publicKey}, &error)) << error.toStdString();
}

// Each case goes through verifySignature and verifyFileSignature. Both must refuse, and with the
// identical message, which starts with the case's reason.
TEST(Signature, EachForgeryOrDamageIsRefusedWithItsReason) {
    const SecretKey key = newKey();
    const SecretKey other = newKey();
    const QByteArray data = "{\"packages\": []}\n";
    QString error;
    const QByteArray signature =
        signData(data, key, "timestamp:1\tfile:index.json", &error).value();
    // Same data and key but another comment; its trusted comment line is swapped into signature,
    // which tests the comment's own signature separately.
    const QByteArray otherComment =
        signData(data, key, "timestamp:2\tfile:index.json", &error).value();
    PublicKey sameIdOther = other.publicKey;
    sameIdOther.id = key.publicKey.id;
    // Signed by another key that carries the trusted key's id.
    SecretKey impostor = other;
    // The secret of other, under key's id, makes a signature that names the trusted key. It
    // therefore passes key lookup and must fail at the signature check.
    impostor.publicKey.id = key.publicKey.id;
    const QByteArray byImpostor = signData(data, impostor, "timestamp:1", &error).value();
    const QByteArray signatureBytes = QByteArray::fromBase64(lineOf(signature, 1));
    QByteArray legacyLine = signatureBytes;
    // The decoded signature line with its second byte set to 'd'. The prehashed signature now
    // claims the legacy mode, and it must then fail the check rather than verify in either mode.
    legacyLine[1] = 'd';

    const QString malformed = "malformed signature file: ";
    // reason is only a prefix, so messages may carry details after it; e.g. the no-trusted-keys
    // case pins just the start.
    const struct {
        const char* name;
        QByteArray data;
        QByteArray signature;
        QList<PublicKey> trusted;
        QString reason;
    } cases[] = {
        {"another file",
         "{\"packages\": [1]}\n",
         signature,
         {key.publicKey},
         "signature does not match"},
        {"a changed byte",
         flipped(data, 5),
         signature,
         {key.publicKey},
         "signature does not match"},
        {"untrusted key",
         data,
         signature,
         {other.publicKey},
         "no trusted key with id " + keyIdText(key.publicKey.id)},
        {"no trusted keys", data, signature, {}, "no trusted key with id"},
        {"another key with the same id",
         data,
         signature,
         {sameIdOther},
         "signature does not match"},
        {"signed by another key with the same id",
         data,
         byImpostor,
         {key.publicKey},
         "signature does not match"},
        {"a changed trusted comment",
         data,
         withLine(signature, 2, "trusted comment: timestamp:9\tfile:index.json"),
         {key.publicKey},
         "trusted comment signature does not match"},
        {"the comment of another signature",
         data,
         withLine(signature, 2, lineOf(otherComment, 2)),
         {key.publicKey},
         "trusted comment signature does not match"},
        {"the prehashed signature marked legacy",
         data,
         withLine(signature, 1, legacyLine.toBase64()),
         {key.publicKey},
         "signature does not match"},
        {"a changed signature byte",
         data,
         withLine(signature, 1, flipped(signatureBytes, 40).toBase64()),
         {key.publicKey},
         "signature does not match"},
        {"truncated to three lines",
         data,
         signature.first(signature.lastIndexOf('\n', -2) + 1),
         {key.publicKey},
         malformed + "has 3 lines instead of 4"},
        {"truncated inside a line",
         data,
         signature.first(signature.size() - 20),
         {key.publicKey},
         malformed + "the trusted comment signature is not base64 of 64 bytes"},
        {"empty", data, "", {key.publicKey}, malformed + "has 1 lines instead of 4"},
        {"garbage", data, "\x8f\x01 not a signature\n\xff\xfe\n\n\n", {key.publicKey}, malformed},
        {"a NUL byte", data, signature + '\0', {key.publicKey}, malformed + "holds a NUL byte"},
        {"unknown algorithm",
         data,
         withLine(signature, 1, QByteArray("EX" + signatureBytes.sliced(2)).toBase64()),
         {key.publicKey},
         malformed + "unsupported signature algorithm"},
        {"no comment prefix",
         data,
         withLine(signature, 0, "comment: x"),
         {key.publicKey},
         malformed + "the first line does not start with"},
        {"no trusted comment prefix",
         data,
         withLine(signature, 2, "trusted: timestamp:1\tfile:index.json"),
         {key.publicKey},
         malformed + "the third line does not start with"},
        {"a fifth line",
         data,
         signature + "extra\n",
         {key.publicKey},
         malformed + "has 5 lines instead of 4"},
        {"unpadded base64",
         data,
         withLine(signature, 3, lineOf(signature, 3).chopped(2)),
         {key.publicKey},
         malformed + "the trusted comment signature is not base64"},
        // Spare bits set in the last character: the same bytes, spelled another way.
        {"non-canonical base64",
         data,
         withLine(signature, 1, withSpareBit(lineOf(signature, 1))),
         {key.publicKey},
         malformed + "the signature line is not base64"},
    };
    // One path pair is reused, and each case overwrites both files before checking.
    QTemporaryDir folder;
    const QString path = folder.filePath("index.json");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(writeFile(path, test.data));
        ASSERT_TRUE(writeFile(path + ".minisig", test.signature));
        QString dataError;
        QString fileError;
        EXPECT_FALSE(verifySignature(test.data, test.signature, test.trusted, &dataError));
        EXPECT_FALSE(verifyFileSignature(path, path + ".minisig", test.trusted, &fileError));
        EXPECT_TRUE(dataError.startsWith(test.reason)) << dataError.toStdString();
        EXPECT_EQ(fileError, dataError);
    }
}

// Accepted spellings first, then a table of texts, each refused with its own reason.
TEST(Signature, KeyFilesAreParsedStrictly) {
    const QByteArray keyLine = lineOf(fixturePublicKey, 1);
    const QByteArray keyBytes = QByteArray::fromBase64(keyLine);
    // Forms minisign writes or takes.
    for (const QByteArray& text :
         {fixturePublicKey, keyLine, keyLine + '\n',
          QByteArray(fixturePublicKey).replace("\n", "\r\n"), fixturePublicKey.chopped(1)}) {
        QString error;
        // The full file, the bare key line with and without a newline, CRLF endings and a missing
        // final newline must all parse to the same key.
        EXPECT_EQ(parsePublicKey(text, &error), fixturePublic()) << text.data();
    }

    // The fixture key as written here, with its checksum.
    const QByteArray checkedKey = secretKeyFileText(*parseSecretKey(fixtureSecretKey, nullptr));
    // Replaces bytes of the decoded key line at an offset and re-encodes it, leaving the comment
    // line as it was.
    const auto secretWith = [](const QByteArray& text, qsizetype offset, QByteArrayView bytes) {
        QByteArray changed = QByteArray::fromBase64(lineOf(text, 1));
        changed.replace(offset, bytes.size(), bytes.toByteArray());
        return withLine(text, 1, changed.toBase64());
    };
    // Toggles one bit of the decoded key line; the case names tie each offset to the part it
    // damages.
    const auto secretFlipped = [](const QByteArray& text, qsizetype offset) {
        return withLine(text, 1,
                        flipped(QByteArray::fromBase64(lineOf(text, 1)), offset).toBase64());
    };
    // A key whose checksum is right but whose public half is another key's.
    SecretKey mismatched = *parseSecretKey(fixtureSecretKey, nullptr);
    // Keeps the fixture seed but takes another key's public bytes, so only the pairing check can
    // refuse it once written back.
    mismatched.publicKey.key = newKey().publicKey.key;

    const struct {
        const char* name;
        bool secret;
        QByteArray text;
        QString reason;
    } cases[] = {
        {"three lines", false, "untrusted comment: a\n" + fixturePublicKey,
         "malformed public key: has 3 lines instead of 2"},
        {"no comment prefix", false, withLine(fixturePublicKey, 0, "minisign public key"),
         "malformed public key: the first line does not start with"},
        {"another algorithm", false, QByteArray("Ex" + keyBytes.sliced(2)).toBase64(),
         "malformed public key: unsupported key algorithm"},
        {"a byte short", false, keyBytes.chopped(1).toBase64(),
         "malformed public key: the key line is not base64 of 42 bytes"},
        {"a blank inside", false, keyLine.first(10) + ' ' + keyLine.sliced(11),
         "malformed public key: the key line is not base64"},
        {"trailing blank", false, keyLine + " \n", "malformed public key: the key line is not"},
        {"a carriage return inside", false, keyLine.first(5) + '\r' + keyLine.sliced(5),
         "malformed public key: holds a carriage return"},
        {"over the size limit", false, fixturePublicKey + QByteArray(maxKeyFileBytes, '\n'),
         "malformed public key: over 4096 bytes"},
        {"encrypted", true, encryptedSecretKey, "the secret key is encrypted"},
        {"the public key file", true, fixturePublicKey,
         "malformed secret key: the key line is not base64 of 158 bytes"},
        {"damaged key id", true, secretFlipped(checkedKey, 55),
         "malformed secret key: its checksum"},
        {"damaged seed", true, secretFlipped(checkedKey, 70), "malformed secret key: its checksum"},
        {"damaged checksum", true, secretFlipped(checkedKey, 150),
         "malformed secret key: its checksum"},
        {"damaged seed, no checksum", true, secretFlipped(fixtureSecretKey, 70),
         "malformed secret key: its public half does not belong"},
        {"damaged public half, no checksum", true, secretFlipped(fixtureSecretKey, 100),
         "malformed secret key: its public half does not belong"},
        {"non-canonical base64", true,
         withLine(fixtureSecretKey, 1, withSpareBit(lineOf(fixtureSecretKey, 1))),
         "malformed secret key: the key line is not base64"},
        {"halves of two keys", true, secretKeyFileText(mismatched),
         "malformed secret key: its public half does not belong"},
        {"unknown derivation", true, secretWith(checkedKey, 2, "Xy"),
         "malformed secret key: unsupported key derivation"},
        {"unknown checksum", true, secretWith(checkedKey, 4, "B3"),
         "malformed secret key: unsupported checksum algorithm"},
        {"no comment line", true, lineOf(fixtureSecretKey, 1), "malformed secret key: has 1 lines"},
    };
    // secret picks which parser gets the text; every case must fail and set an error with its
    // reason.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        if (test.secret)
            EXPECT_FALSE(parseSecretKey(test.text, &error));
        else
            EXPECT_FALSE(parsePublicKey(test.text, &error));
        EXPECT_TRUE(error.startsWith(test.reason)) << error.toStdString();
    }
}

// Exactly maxTrustedCommentBytes is accepted and one byte more is refused, as is any newline,
// carriage return or NUL. An accepted comment must come back unchanged from verification.
TEST(Signature, TheTrustedCommentMustBeOneShortLine) {
    const SecretKey key = newKey();
    const struct {
        QByteArray comment;
        bool accepted;
    } cases[] = {
        {QByteArray(maxTrustedCommentBytes, 'c'), true},
        {QByteArray(maxTrustedCommentBytes + 1, 'c'), false},
        {"two\nlines", false},
        {"carriage\rreturn", false},
        {QByteArray("nul\0byte", 8), false},
    };
    for (const auto& test : cases) {
        QString error;
        const std::optional<QByteArray> signature = signData("data", key, test.comment, &error);
        EXPECT_EQ(signature.has_value(), test.accepted) << error.toStdString();
        if (signature)
            EXPECT_EQ(verifySignature("data", *signature, {key.publicKey}, &error)->trustedComment,
                      test.comment);
        else
            EXPECT_TRUE(error.startsWith("the trusted comment")) << error.toStdString();
    }
}

TEST(Signature, KeyPairFilesAreWrittenOnceAndReadBack) {
    QTemporaryDir folder;
    const QString secretPath = folder.filePath("repo.key");
    const QString publicPath = folder.filePath("repo.pub");
    const SecretKey key = newKey();
    // Even a permissive umask leaves the secret key to its owner.
    const mode_t previousMask = ::umask(0);
    QString error;
    const bool written = writeKeyPair(key, secretPath, publicPath, &error);
    ::umask(previousMask);
    ASSERT_TRUE(written) << error.toStdString();

    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(secretPath).constData(), &status), 0);
    // With umask 0, a plain file creation would give 0666; 0600 means the secret's mode is set by
    // the writer, while the public key gets 0644.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(publicPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const std::optional<SecretKey> secret = readSecretKeyFile(secretPath, &error);
    ASSERT_TRUE(secret) << error.toStdString();
    EXPECT_EQ(secret->publicKey, key.publicKey);
    EXPECT_EQ(secret->seed, key.seed);
    EXPECT_EQ(readPublicKeyFile(publicPath, &error), key.publicKey);

    // Neither file is replaced, and no half of a new pair is left behind.
    const QByteArray secretText = contentOf(secretPath);
    const QByteArray publicText = contentOf(publicPath);
    const QString freshSecret = folder.filePath("fresh.key");
    const QString freshPublic = folder.filePath("fresh.pub");
    // A dangling symlink at the secret path must count as existing, and its target must never be
    // created.
    ASSERT_TRUE(QFile::link(folder.filePath("elsewhere"), folder.filePath("link.key")));
    const struct {
        QString secretPath;
        QString publicPath;
        QString reason;
    } cases[] = {
        {secretPath, freshPublic, secretPath + " already exists"},
        {freshSecret, publicPath, publicPath + " already exists"},
        {folder.filePath("link.key"), freshPublic, folder.filePath("link.key") + " already exists"},
        {freshSecret, folder.filePath("missing/fresh.pub"), "cannot create"},
    };
    // After each refusal no fresh file may remain. This includes the last case, where the secret
    // could be written before the public key's missing folder stops the pair.
    for (const auto& test : cases) {
        EXPECT_FALSE(writeKeyPair(newKey(), test.secretPath, test.publicPath, &error));
        EXPECT_TRUE(error.startsWith(test.reason)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(freshSecret));
        EXPECT_FALSE(QFile::exists(freshPublic));
        EXPECT_FALSE(QFile::exists(folder.filePath("elsewhere")));
    }
    // Refused attempts must leave the first pair's bytes untouched.
    EXPECT_EQ(contentOf(secretPath), secretText);
    EXPECT_EQ(contentOf(publicPath), publicText);
}

// A missing path, a folder, an oversized file and /dev/zero must each be refused by both key
// readers and as a signature file, and the message must name the path.
TEST(Signature, KeyAndSignatureFilesMustBeSmallRegularFiles) {
    QTemporaryDir folder;
    const QString big = folder.filePath("big");
    // Key text plus maxSignatureFileBytes newlines is over the signature limit, and so over the
    // smaller key limit too.
    ASSERT_TRUE(writeFile(big, fixturePublicKey + QByteArray(maxSignatureFileBytes, '\n')));
    const QString data = folder.filePath("data");
    ASSERT_TRUE(writeFile(data, fixtureData));
    const QString missing = folder.filePath("missing");
    QString error;
    for (const QString& path : {missing, folder.path(), big, QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(readPublicKeyFile(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_FALSE(readSecretKeyFile(path, &error)) << path.toStdString();
        EXPECT_FALSE(verifyFileSignature(data, path, {fixturePublic()}, &error));
        EXPECT_TRUE(error.startsWith("signature file " + path)) << error.toStdString();
    }
    // In memory there is no path, so the size refusal is the bare malformed message.
    EXPECT_FALSE(verifySignature(
        fixtureData, fixtureSignature + QByteArray(maxSignatureFileBytes, '\n'), {}, &error));
    EXPECT_EQ(error, "malformed signature file: over 8192 bytes");
    ASSERT_TRUE(writeFile(data + ".minisig", fixtureSignature));
    // A valid signature does not help when the data file is missing; the message then names the
    // data path.
    EXPECT_FALSE(verifyFileSignature(missing, data + ".minisig", {fixturePublic()}, &error));
    EXPECT_EQ(error, missing + " is missing or not a regular file");
}

} // namespace
} // namespace lumo
