/*
 * Reads, writes, signs and verifies minisign-format key and signature files with libsodium's
 * Ed25519 and BLAKE2b. To verify, a four-line signature file is parsed, every trusted key with its
 * 8-byte id is tried, and each must accept both the data signature and the global signature over
 * that signature plus the trusted comment. The data signed is the BLAKE2b-512 digest for an "ED"
 * signature, or the data itself for an "Ed" one. To sign, the digest is signed, then the signature
 * and comment are signed, and the text is parsed back before it is returned. Secret bytes live in
 * WipedBytes, KeyPair or SecretKey, whose destructors zero them, and errors reach the caller
 * through an optional QString pointer.
 */
#include "core/signature.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

// Line prefixes of the file formats; only the untrusted comment's prefix is checked, and its
// remaining text is never used.
constexpr QByteArrayView untrustedPrefix = "untrusted comment: ";
constexpr QByteArrayView trustedPrefix = "trusted comment: ";
// Two-byte tags at the start of decoded key and signature lines: "Ed" signs the data itself, "ED"
// signs its BLAKE2b-512 digest, and keys are always tagged "Ed".
constexpr QByteArrayView ed25519Algorithm = "Ed";
constexpr QByteArrayView prehashedAlgorithm = "ED";
// Tags inside a decoded secret key: "B2" names the checksum algorithm, and "Sc" marks a key
// encrypted through a scrypt-derived password, which is refused.
constexpr QByteArrayView blake2Checksum = "B2";
constexpr QByteArrayView scryptDerivation = "Sc";

// Decoded sizes: a public key is tag, 8-byte id and 32-byte key, 42 bytes; a signature line is
// tag, id and 64-byte signature, 74 bytes.
constexpr qsizetype publicKeyBytes = 2 + 8 + 32;
constexpr qsizetype signatureLineBytes = 2 + 8 + 64;
// Algorithm, derivation, checksum algorithm, salt, two limits, then id, seed and public key,
// checksum.
constexpr qsizetype secretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;
// 2+2+2+32+8+8 = 54 bytes precede the id, the 64 bytes from 62 hold the seed then the public key,
// and the 32-byte checksum starts at 126, ending the 158 bytes.
constexpr qsizetype secretKeyIdOffset = 54;
constexpr qsizetype secretKeySeedOffset = secretKeyIdOffset + 8;
constexpr qsizetype secretKeyChecksumOffset = secretKeySeedOffset + 64;
// A legacy signature covers the data itself, so the whole file must be held in memory; this 64 MiB
// cap bounds that read.
constexpr qsizetype legacyFileLimit = 64 * 1024 * 1024;

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;

// Reinterprets the bytes for libsodium's unsigned char pointers without copying.
const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

// Views any std::array of bytes without copying, so the view is valid only while the array lives.
QByteArrayView viewOf(const auto& array) {
    return QByteArrayView(reinterpret_cast<const char*>(array.data()), qsizetype(array.size()));
}

// Copies `size` bytes from `offset`; the caller must make sure they lie inside `bytes`, which
// follows here from the fixed lengths decodeExactly enforces.
template <std::size_t size>
std::array<std::uint8_t, size> arrayAt(QByteArrayView bytes, qsizetype offset) {
    std::array<std::uint8_t, size> result{};
    std::memcpy(result.data(), bytes.data() + offset, size);
    return result;
}

// Concatenates the parts in order; used to build signed messages, checksum input and encoded
// lines.
QByteArray joined(std::initializer_list<QByteArrayView> parts) {
    QByteArray result;
    for (const QByteArrayView part : parts)
        result.append(part);
    return result;
}

// Stores the message only when the caller passed a target, and returns false so that bool
// functions can write `return fail(...)`.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// A QByteArray whose bytes are wiped when it goes: decoded secret keys and their files.
struct WipedBytes {
    QByteArray bytes;
    // sodium_memzero is used because a plain memset on memory about to be freed may be removed by
    // the compiler.
    ~WipedBytes() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

// The lines of a key or signature file, without their ends.
std::optional<QList<QByteArrayView>> splitLines(QByteArrayView text, QString* error) {
    if (text.contains('\0')) {
        fail(error, u"holds a NUL byte"_s);
        return std::nullopt;
    }
    // Only one final newline is dropped: "a\n" gives the line "a", "a\n\n" gives "a" and an empty
    // line, and an empty text gives one empty line.
    if (text.endsWith('\n'))
        text.chop(1);
    QList<QByteArrayView> lines;
    for (;;) {
        const qsizetype end = text.indexOf('\n');
        QByteArrayView line = end < 0 ? text : text.first(end);
        // A CRLF ending is accepted by removing the one '\r' before '\n'; any '\r' left after that
        // rejects the whole text.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r')) {
            fail(error, u"holds a carriage return inside a line"_s);
            return std::nullopt;
        }
        lines.append(line);
        if (end < 0)
            break;
        text = text.sliced(end + 1);
    }
    return lines;
}

std::optional<QList<QByteArrayView>> splitLines(QByteArrayView text, qsizetype count,
                                                QString* error) {
    std::optional<QList<QByteArrayView>> lines = splitLines(text, error);
    // The count is checked only when splitting succeeded; otherwise splitLines has already set the
    // error.
    if (lines && lines->size() != count) {
        fail(error, u"has %1 lines instead of %2"_s.arg(lines->size()).arg(count));
        return std::nullopt;
    }
    return lines;
}

// Standard base64 with its padding, of exactly `size` bytes, in its one canonical spelling.
std::optional<QByteArray> decodeExactly(QByteArrayView line, qsizetype size) {
    // Padded base64 of n bytes is 4*ceil(n/3) characters: 42 bytes give 56, 74 give 100 with one
    // '=', and 158 give 212.
    if (line.size() != (size + 2) / 3 * 4)
        return std::nullopt;
    const QByteArray text = line.toByteArray();
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding and comparing rejects texts that decode to the same bytes but differ in unused
    // bits of the last character, so every key or signature has one accepted spelling.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != text)
        return std::nullopt;
    return std::move(decoded.decoded);
}

bool hasComment(QByteArrayView line, QString* error) {
    if (line.startsWith(untrustedPrefix))
        return true;
    return fail(error, u"the first line does not start with \"untrusted comment: \""_s);
}

// Sets libsodium up once (it picks its fastest implementations); later calls cost nothing.
bool requireSodium() {
    // A function-local static runs sodium_init once even when several threads arrive together; it
    // returns 0 or 1 on success and -1 on failure.
    static const int initialised = sodium_init();
    return initialised >= 0;
}

// The secret key's checksum.
Bytes32 blake2b256(QByteArrayView data) {
    requireSodium();
    // An unkeyed 32-byte BLAKE2b digest, the size of the secret key's checksum field.
    Bytes32 digest{};
    crypto_generichash(digest.data(), digest.size(), bytesOf(data), size_t(data.size()), nullptr,
                       0);
    return digest;
}

Bytes32 secretKeyChecksum(QByteArrayView keyId, QByteArrayView seedAndPublicKey) {
    // The checksum covers the "Ed" tag, key id, seed and public key in that order; the joined copy
    // holds the seed, so WipedBytes zeroes it after hashing.
    const WipedBytes input{joined({ed25519Algorithm, keyId, seedAndPublicKey})};
    return blake2b256(input.bytes);
}

std::optional<Bytes64> blake2b512(QByteArrayView data) {
    requireSodium();
    // 64 bytes is BLAKE2b's largest output, the BLAKE2b-512 digest that prehashed signatures sign.
    Bytes64 digest{};
    if (crypto_generichash(digest.data(), digest.size(), bytesOf(data), size_t(data.size()),
                           nullptr, 0) != 0)
        return std::nullopt;
    return digest;
}

// The key pair of a 32-byte seed, as RFC 8032 derives it: the public half, then libsodium's
// 64-byte secret key (the seed followed by the public key), wiped by the caller.
struct KeyPair {
    Bytes32 publicKey{};
    Bytes64 secretKey{};
    // The 64-byte libsodium secret key begins with the seed, so it is zeroed on every exit from
    // the functions below.
    ~KeyPair() { sodium_memzero(secretKey.data(), secretKey.size()); }
};

std::optional<Bytes32> publicKeyOf(const Bytes32& seed) {
    requireSodium();
    KeyPair pair;
    // Only the public half is returned, copied out before the pair and its secret half are wiped.
    if (crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data()) != 0)
        return std::nullopt;
    return pair.publicKey;
}

std::optional<Bytes64> ed25519Sign(const Bytes32& seed, QByteArrayView message) {
    requireSodium();
    KeyPair pair;
    Bytes64 signature{};
    // libsodium signs with its 64-byte secret key, derived here from the seed on each call so that
    // SecretKey stores only the 32-byte seed.
    if (crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data()) != 0 ||
        crypto_sign_detached(signature.data(), nullptr, bytesOf(message),
                             static_cast<unsigned long long>(message.size()),
                             pair.secretKey.data()) != 0)
        return std::nullopt;
    return signature;
}

bool ed25519Verify(const Bytes32& publicKey, const Bytes64& signature, QByteArrayView message) {
    requireSodium();
    // True only when libsodium accepts the detached 64-byte signature over exactly these message
    // bytes with this public key.
    return crypto_sign_verify_detached(signature.data(), bytesOf(message),
                                       static_cast<unsigned long long>(message.size()),
                                       publicKey.data()) == 0;
}

// The whole file when it is a regular file of at most `limit` bytes.
std::optional<QByteArray> readSmallFile(const QString& path, qsizetype limit, const QString& what,
                                        QString* error) {
    QFile file(path);
    // QFileInfo follows symbolic links, so a link to a regular file passes while a directory,
    // device or FIFO is refused before it is opened.
    if (!QFileInfo(path).isFile()) {
        fail(error, u"%1 %2 is missing or not a regular file"_s.arg(what, path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, u"cannot read %1 %2: %3"_s.arg(what, path, file.errorString()));
        return std::nullopt;
    }
    // Reading one byte past the limit tells an oversized file from one of exactly `limit` bytes
    // without reading the rest of it.
    QByteArray content = file.read(limit + 1);
    if (content.size() > limit) {
        fail(error, u"%1 %2 is over %3 bytes"_s.arg(what, path).arg(limit));
        return std::nullopt;
    }
    // A failed read can also return a short result, so the device error is checked after the size.
    if (file.error() != QFileDevice::NoError) {
        fail(error, u"cannot read %1 %2: %3"_s.arg(what, path, file.errorString()));
        return std::nullopt;
    }
    return content;
}

std::optional<Bytes64> blake2b512OfFile(QFile& file, QString* error) {
    requireSodium();
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX) != 0) {
        fail(error, u"BLAKE2b-512 is not available"_s);
        return std::nullopt;
    }
    // 256 KiB chunks bound memory use whatever the file's size.
    std::array<char, 256 * 1024> chunk;
    for (;;) {
        // read returns -1 on error and 0 at the end of the file; every positive count is fed into
        // the hash.
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        if (count < 0) {
            fail(error, u"cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
            return std::nullopt;
        }
        if (count == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                  static_cast<unsigned long long>(count));
    }
    Bytes64 digest{};
    if (crypto_generichash_final(&state, digest.data(), digest.size()) != 0) {
        fail(error, u"BLAKE2b-512 failed"_s);
        return std::nullopt;
    }
    return digest;
}

// The digest of a regular file, read in chunks.
std::optional<Bytes64> blake2b512OfPath(const QString& path, QString* error) {
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        fail(error, u"%1 is missing or not a regular file"_s.arg(path));
        return std::nullopt;
    }
    // Unbuffered reads the large chunks straight from the file without a second copy through
    // QFile's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(error, u"cannot read %1: %2"_s.arg(path, file.errorString()));
        return std::nullopt;
    }
    return blake2b512OfFile(file, error);
}

// Every key with the id is kept, not only the first, since trusted keys may share an id.
QList<PublicKey> keysWithId(const QList<PublicKey>& keys, const KeyId& id) {
    QList<PublicKey> matching;
    for (const PublicKey& key : keys) {
        if (key.id == id)
            matching.append(key);
    }
    return matching;
}

// `message` is the digest of a prehashed signature, the data itself of a legacy one. More than
// one trusted key may carry the id: any of them may have made the signature.
std::optional<VerifiedSignature> verifyMessage(const Signature& signature, QByteArrayView message,
                                               const QList<PublicKey>& candidates, QString* error) {
    // The global signature covers the 64 signature bytes followed by the trusted comment, which
    // ties the comment to this particular signature.
    const QByteArray signedComment =
        joined({viewOf(signature.signature), signature.trustedComment});
    bool dataMatched = false;
    // A key must pass both checks; one that passes only the data check is remembered so the error
    // tells a bad trusted comment from a bad data signature.
    for (const PublicKey& key : candidates) {
        if (!ed25519Verify(key.key, signature.signature, message))
            continue;
        dataMatched = true;
        if (ed25519Verify(key.key, signature.globalSignature, signedComment))
            return VerifiedSignature{key.id, signature.trustedComment};
    }
    fail(error, dataMatched ? u"trusted comment signature does not match"_s
                            : u"signature does not match"_s);
    return std::nullopt;
}

std::optional<Signature> parseSignatureFile(QByteArrayView text, QString* error) {
    QString reason;
    // A local reason is used so the caller's error gets the "malformed signature file: " prefix.
    std::optional<Signature> signature = parseSignature(text, &reason);
    if (!signature)
        fail(error, u"malformed signature file: "_s + reason);
    return signature;
}

std::optional<QByteArray> signatureFileText(const Signature& signature, QString* error) {
    QByteArray text;
    // Four lines: the untrusted comment, base64 of tag, key id and signature, the trusted comment,
    // and base64 of the global signature.
    text += untrustedPrefix.toByteArray() + "signature from minisign secret key\n";
    const QByteArrayView algorithm = signature.prehashed ? prehashedAlgorithm : ed25519Algorithm;
    text += joined({algorithm, viewOf(signature.keyId), viewOf(signature.signature)}).toBase64();
    text += '\n';
    text += trustedPrefix.toByteArray() + signature.trustedComment + '\n';
    text += viewOf(signature.globalSignature).toByteArray().toBase64() + '\n';
    // What is written must read back: this also refuses a comment that is not one line.
    if (!parseSignature(text, nullptr)) {
        fail(error, u"the trusted comment must be one line without NUL bytes"_s);
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> signDigest(const Bytes64& digest, const SecretKey& key,
                                     QByteArrayView trustedComment, QString* error) {
    // Comment limits are checked before any signing work is done.
    if (trustedComment.size() > maxTrustedCommentBytes) {
        fail(error, u"the trusted comment is over %1 bytes"_s.arg(maxTrustedCommentBytes));
        return std::nullopt;
    }
    if (trustedComment.contains('\n') || trustedComment.contains('\r') ||
        trustedComment.contains('\0')) {
        fail(error, u"the trusted comment must be one line without NUL bytes"_s);
        return std::nullopt;
    }
    Signature signature;
    signature.keyId = key.publicKey.id;
    signature.trustedComment = trustedComment.toByteArray();
    // The data signature is made over the 64-byte digest, not over the data itself.
    const std::optional<Bytes64> dataSignature = ed25519Sign(key.seed, viewOf(digest));
    if (!dataSignature) {
        fail(error, u"Ed25519 signing failed"_s);
        return std::nullopt;
    }
    signature.signature = *dataSignature;
    const std::optional<Bytes64> globalSignature =
        ed25519Sign(key.seed, joined({viewOf(signature.signature), signature.trustedComment}));
    if (!globalSignature) {
        fail(error, u"Ed25519 signing failed"_s);
        return std::nullopt;
    }
    signature.globalSignature = *globalSignature;
    return signatureFileText(signature, error);
}

bool writeAll(int descriptor, QByteArrayView content) {
    while (!content.isEmpty()) {
        // write may accept fewer bytes than asked, so the loop goes on with the unwritten rest.
        const ssize_t written = ::write(descriptor, content.data(), size_t(content.size()));
        // A write interrupted by a signal is retried; a result of zero is treated as failure so
        // that the loop cannot spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        content = content.sliced(written);
    }
    return true;
}

// Creates the file, never an existing one and never through a symbolic link, with `mode` from
// the start so that no wider permission is ever visible.
bool createFile(const QString& path, QByteArrayView content, mode_t mode, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails on any existing name, including a dangling link, O_NOFOLLOW refuses a final
    // symbolic link, and O_CLOEXEC keeps the descriptor out of child processes.
    const int descriptor =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) {
        // errno is saved before the message is built, since the later calls may change it.
        const int cause = errno;
        return fail(error, cause == EEXIST
                               ? u"%1 already exists"_s.arg(path)
                               : u"cannot create %1: %2"_s.arg(
                                     path, QString::fromLocal8Bit(std::strerror(cause))));
    }
    // The umask may have taken bits away; the mode is set exactly.
    bool written = ::fchmod(descriptor, mode) == 0 && writeAll(descriptor, content) &&
                   ::fsync(descriptor) == 0;
    // errno is captured right after the failing step, before close can overwrite it.
    int cause = written ? 0 : errno;
    // A close failure is reported only when every earlier step succeeded, so the first error is
    // the one shown.
    if (::close(descriptor) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (!written) {
        ::unlink(name.constData());
        return fail(error, u"cannot write %1: %2"_s.arg(
                               path, QString::fromLocal8Bit(std::strerror(cause))));
    }
    return true;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing.
bool pathExists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

SecretKey::~SecretKey() {
    // Each SecretKey, including copies and moved-from objects, wipes its own seed when it is
    // destroyed.
    sodium_memzero(seed.data(), seed.size());
}

QString keyIdText(const KeyId& id) {
    // The id is shown in reverse byte order: bytes 01 02 03 04 05 06 07 08 give
    // "0807060504030201".
    KeyId reversed = id;
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(viewOf(reversed).toByteArray().toHex().toUpper());
}

std::optional<PublicKey> parsePublicKey(QByteArrayView text, QString* error) {
    const auto malformed = [error](const QString& reason) {
        fail(error, u"malformed public key: "_s + reason);
        return std::nullopt;
    };
    // The size is checked before splitting, so an oversized text is never scanned.
    if (text.size() > maxKeyFileBytes)
        return malformed(u"over %1 bytes"_s.arg(maxKeyFileBytes));
    QString reason;
    // The key line alone, as minisign -P takes it, or the whole file.
    const std::optional<QList<QByteArrayView>> lines = splitLines(text, &reason);
    if (!lines)
        return malformed(reason);
    // One or two lines are accepted; with two, the first must be an untrusted comment, and the
    // last line is always the key.
    if (lines->size() > 2)
        return malformed(u"has %1 lines instead of 2"_s.arg(lines->size()));
    if (lines->size() == 2 && !hasComment(lines->first(), &reason))
        return malformed(reason);
    const std::optional<QByteArray> bytes = decodeExactly(lines->last(), publicKeyBytes);
    if (!bytes)
        return malformed(u"the key line is not base64 of %1 bytes"_s.arg(publicKeyBytes));
    if (!bytes->startsWith(ed25519Algorithm))
        return malformed(u"unsupported key algorithm"_s);
    PublicKey key;
    // Offsets 2 and 10 skip the two-byte tag and then the 8-byte id.
    key.id = arrayAt<8>(*bytes, 2);
    key.key = arrayAt<32>(*bytes, 10);
    return key;
}

std::optional<SecretKey> parseSecretKey(QByteArrayView text, QString* error) {
    const auto malformed = [error](const QString& reason) {
        fail(error, u"malformed secret key: "_s + reason);
        return std::nullopt;
    };
    if (text.size() > maxKeyFileBytes)
        return malformed(u"over %1 bytes"_s.arg(maxKeyFileBytes));
    QString reason;
    // A secret key file must have exactly two lines, the comment and the key.
    const std::optional<QList<QByteArrayView>> lines = splitLines(text, 2, &reason);
    if (!lines)
        return malformed(reason);
    if (!hasComment(lines->first(), &reason))
        return malformed(reason);
    std::optional<QByteArray> decoded = decodeExactly(lines->last(), secretKeyBytes);
    if (!decoded)
        return malformed(u"the key line is not base64 of %1 bytes"_s.arg(secretKeyBytes));
    // The decoded bytes hold the seed, so they are moved into WipedBytes and zeroed on every
    // return path below.
    const WipedBytes bytes{std::move(*decoded)};
    const QByteArrayView view(bytes.bytes);
    if (!view.startsWith(ed25519Algorithm))
        return malformed(u"unsupported key algorithm"_s);
    // Bytes 2 and 3 name the key derivation: "Sc" gets its own message, and only two zero bytes,
    // meaning no encryption, are accepted.
    const QByteArrayView derivation = view.sliced(2, 2);
    if (derivation == scryptDerivation) {
        fail(error, u"the secret key is encrypted; only unencrypted keys can be used "
                    "(minisign -G -W makes one)"_s);
        return std::nullopt;
    }
    if (derivation != QByteArrayView("\0\0", 2))
        return malformed(u"unsupported key derivation"_s);
    if (view.sliced(4, 2) != blake2Checksum)
        return malformed(u"unsupported checksum algorithm"_s);
    const QByteArrayView keyId = view.sliced(secretKeyIdOffset, 8);
    const QByteArrayView seedAndPublicKey = view.sliced(secretKeySeedOffset, 64);
    // minisign 0.11 leaves the checksum of an unencrypted key zero and never reads it; such a
    // key is still checked below, where its two halves must belong together.
    const QByteArrayView storedChecksum = view.sliced(secretKeyChecksumOffset, 32);
    const bool hasChecksum =
        std::any_of(storedChecksum.begin(), storedChecksum.end(), [](char c) { return c != 0; });
    // The checksum is always computed; sodium_memcmp compares it in time that does not depend on
    // where the bytes first differ.
    const Bytes32 checksum = secretKeyChecksum(keyId, seedAndPublicKey);
    if (hasChecksum && sodium_memcmp(checksum.data(), storedChecksum.data(), checksum.size()) != 0)
        return malformed(u"its checksum does not match (the file is damaged)"_s);
    SecretKey key;
    // The id, seed and public key are read from their fixed offsets, which decodeExactly's
    // 158-byte length guarantees are inside.
    key.publicKey.id = arrayAt<8>(view, secretKeyIdOffset);
    key.seed = arrayAt<32>(view, secretKeySeedOffset);
    key.publicKey.key = arrayAt<32>(view, secretKeySeedOffset + 32);
    // A key whose halves disagree would sign what its own public key never verifies.
    if (publicKeyOf(key.seed) != key.publicKey.key)
        return malformed(u"its public half does not belong to its private half"_s);
    return key;
}

std::optional<Signature> parseSignature(QByteArrayView text, QString* error) {
    if (text.size() > maxSignatureFileBytes) {
        fail(error, u"over %1 bytes"_s.arg(maxSignatureFileBytes));
        return std::nullopt;
    }
    // Exactly four lines are required, and the first must be an untrusted comment.
    const std::optional<QList<QByteArrayView>> lines = splitLines(text, 4, error);
    if (!lines || !hasComment((*lines)[0], error))
        return std::nullopt;
    const std::optional<QByteArray> bytes = decodeExactly((*lines)[1], signatureLineBytes);
    if (!bytes) {
        fail(error, u"the signature line is not base64 of %1 bytes"_s.arg(signatureLineBytes));
        return std::nullopt;
    }
    Signature signature;
    // The comparison is case-sensitive, so "ED" and "Ed" are distinct tags and anything else is
    // refused.
    if (bytes->startsWith(prehashedAlgorithm)) {
        signature.prehashed = true;
    } else if (bytes->startsWith(ed25519Algorithm)) {
        signature.prehashed = false;
    } else {
        fail(error, u"unsupported signature algorithm"_s);
        return std::nullopt;
    }
    signature.keyId = arrayAt<8>(*bytes, 2);
    signature.signature = arrayAt<64>(*bytes, 10);
    if (!(*lines)[2].startsWith(trustedPrefix)) {
        fail(error, u"the third line does not start with \"trusted comment: \""_s);
        return std::nullopt;
    }
    // The comment is kept byte for byte after its prefix and may be empty.
    signature.trustedComment = (*lines)[2].sliced(trustedPrefix.size()).toByteArray();
    const std::optional<QByteArray> global = decodeExactly((*lines)[3], 64);
    if (!global) {
        fail(error, u"the trusted comment signature is not base64 of 64 bytes"_s);
        return std::nullopt;
    }
    signature.globalSignature = arrayAt<64>(*global, 0);
    return signature;
}

std::optional<PublicKey> readPublicKeyFile(const QString& path, QString* error) {
    const std::optional<QByteArray> text =
        readSmallFile(path, maxKeyFileBytes, u"public key file"_s, error);
    if (!text)
        return std::nullopt;
    QString reason;
    // A local reason is used so the error is prefixed with the file's path.
    std::optional<PublicKey> key = parsePublicKey(*text, &reason);
    if (!key)
        fail(error, path + u": "_s + reason);
    return key;
}

std::optional<SecretKey> readSecretKeyFile(const QString& path, QString* error) {
    std::optional<QByteArray> text =
        readSmallFile(path, maxKeyFileBytes, u"secret key file"_s, error);
    if (!text)
        return std::nullopt;
    // The file text holds the encoded seed, so it is wiped once parsing is done.
    const WipedBytes wiped{std::move(*text)};
    QString reason;
    std::optional<SecretKey> key = parseSecretKey(wiped.bytes, &reason);
    if (!key)
        fail(error, path + u": "_s + reason);
    return key;
}

std::optional<VerifiedSignature> verifySignature(QByteArrayView data, QByteArrayView signatureFile,
                                                 const QList<PublicKey>& trustedKeys,
                                                 QString* error) {
    const std::optional<Signature> signature = parseSignatureFile(signatureFile, error);
    if (!signature)
        return std::nullopt;
    // An unknown signer is refused before any hashing is done.
    const QList<PublicKey> candidates = keysWithId(trustedKeys, signature->keyId);
    if (candidates.isEmpty()) {
        fail(error, u"no trusted key with id "_s + keyIdText(signature->keyId));
        return std::nullopt;
    }
    // A legacy signature is checked against the data itself, a prehashed one against its
    // BLAKE2b-512 digest.
    if (!signature->prehashed)
        return verifyMessage(*signature, data, candidates, error);
    const std::optional<Bytes64> digest = blake2b512(data);
    if (!digest) {
        fail(error, u"BLAKE2b-512 failed"_s);
        return std::nullopt;
    }
    return verifyMessage(*signature, viewOf(*digest), candidates, error);
}

std::optional<VerifiedSignature> verifyFileSignature(const QString& path,
                                                     const QString& signaturePath,
                                                     const QList<PublicKey>& trustedKeys,
                                                     QString* error) {
    // The signature file is read and checked first, since it is small and names the key.
    const std::optional<QByteArray> text =
        readSmallFile(signaturePath, maxSignatureFileBytes, u"signature file"_s, error);
    if (!text)
        return std::nullopt;
    const std::optional<Signature> signature = parseSignatureFile(*text, error);
    if (!signature)
        return std::nullopt;
    // Before reading a possibly large file: is the signer trusted at all?
    const QList<PublicKey> candidates = keysWithId(trustedKeys, signature->keyId);
    if (candidates.isEmpty()) {
        fail(error, u"no trusted key with id "_s + keyIdText(signature->keyId));
        return std::nullopt;
    }
    if (!signature->prehashed) {
        // A legacy signature needs the whole file in memory, so it is bounded by legacyFileLimit.
        const std::optional<QByteArray> data =
            readSmallFile(path, legacyFileLimit, u"file with a legacy signature"_s, error);
        if (!data)
            return std::nullopt;
        return verifyMessage(*signature, *data, candidates, error);
    }
    // A prehashed signature needs only the digest, streamed from the file, so there is no size
    // limit.
    const std::optional<Bytes64> digest = blake2b512OfPath(path, error);
    if (!digest)
        return std::nullopt;
    return verifyMessage(*signature, viewOf(*digest), candidates, error);
}

QByteArray defaultTrustedComment(const QString& path, qint64 unixSeconds) {
    // For path "/tmp/a.tar" and 1000 seconds this gives "timestamp:1000\tfile:a.tar\thashed", with
    // tabs between the fields.
    return "timestamp:" + QByteArray::number(unixSeconds) +
           "\tfile:" + QFileInfo(path).fileName().toUtf8() + "\thashed";
}

std::optional<QByteArray> signData(QByteArrayView data, const SecretKey& key,
                                   QByteArrayView trustedComment, QString* error) {
    // Hashes data already in memory; signFile streams from a path instead, and both sign only the
    // 64-byte digest.
    const std::optional<Bytes64> digest = blake2b512(data);
    if (!digest) {
        fail(error, u"BLAKE2b-512 failed"_s);
        return std::nullopt;
    }
    return signDigest(*digest, key, trustedComment, error);
}

std::optional<QByteArray> signFile(const QString& path, const SecretKey& key,
                                   QByteArrayView trustedComment, QString* error) {
    const std::optional<Bytes64> digest = blake2b512OfPath(path, error);
    if (!digest)
        return std::nullopt;
    return signDigest(*digest, key, trustedComment, error);
}

std::optional<SecretKey> generateSecretKey(QString* error) {
    // The key's destructor wipes its seed on the failure paths too.
    SecretKey key;
    if (!requireSodium()) {
        fail(error, u"no random bytes available"_s);
        return std::nullopt;
    }
    // The system's random source (getrandom), which waits until it is seeded.
    randombytes_buf(key.publicKey.id.data(), key.publicKey.id.size());
    // The seed is drawn independently of the id, and the public key is derived from the seed.
    randombytes_buf(key.seed.data(), key.seed.size());
    const std::optional<Bytes32> publicKey = publicKeyOf(key.seed);
    if (!publicKey) {
        fail(error, u"Ed25519 key generation failed"_s);
        return std::nullopt;
    }
    key.publicKey.key = *publicKey;
    return key;
}

QByteArray publicKeyLine(const PublicKey& key) {
    // Base64 of the 42-byte tag, id and key, giving a 56-character line with no padding.
    return joined({ed25519Algorithm, viewOf(key.id), viewOf(key.key)}).toBase64();
}

QByteArray publicKeyFileText(const PublicKey& key) {
    // The comment line ends with the id as keyIdText prints it, followed by the key line.
    return untrustedPrefix.toByteArray() + "minisign public key " + keyIdText(key.id).toLatin1() +
           '\n' + publicKeyLine(key) + '\n';
}

QByteArray secretKeyFileText(const SecretKey& key) {
    WipedBytes bytes;
    // Reserving the full 158 bytes up front keeps the appends from reallocating, which would leave
    // unwiped copies of the seed in freed buffers.
    bytes.bytes.reserve(secretKeyBytes);
    bytes.bytes += ed25519Algorithm;
    bytes.bytes += QByteArrayView("\0\0", 2); // no key derivation: the key is not encrypted
    bytes.bytes += blake2Checksum;
    bytes.bytes += QByteArray(32 + 8 + 8, '\0'); // salt and limits of the unused derivation
    bytes.bytes += viewOf(key.publicKey.id);
    bytes.bytes += viewOf(key.seed);
    bytes.bytes += viewOf(key.publicKey.key);
    // At this point the bytes from secretKeySeedOffset are exactly the seed and public key, since
    // the checksum is not yet appended.
    bytes.bytes += viewOf(secretKeyChecksum(
        viewOf(key.publicKey.id), QByteArrayView(bytes.bytes).sliced(secretKeySeedOffset)));
    // The base64 text also encodes the seed, so it is wiped once the file text has been assembled.
    const WipedBytes encoded{bytes.bytes.toBase64()};
    return untrustedPrefix.toByteArray() + "minisign unencrypted secret key\n" + encoded.bytes +
           '\n';
}

bool writeKeyPair(const SecretKey& key, const QString& secretKeyPath, const QString& publicKeyPath,
                  QString* error) {
    // Checked first so that an existing public key file does not leave a new secret key behind.
    for (const QString& path : {secretKeyPath, publicKeyPath}) {
        if (pathExists(path))
            return fail(error, u"%1 already exists"_s.arg(path));
    }
    const WipedBytes secretText{secretKeyFileText(key)};
    // The secret key file is readable only by its owner; the public key file is created 0644.
    if (!createFile(secretKeyPath, secretText.bytes, 0600, error))
        return false;
    if (!createFile(publicKeyPath, publicKeyFileText(key.publicKey), 0644, error)) {
        ::unlink(QFile::encodeName(secretKeyPath).constData());
        return false;
    }
    return true;
}

} // namespace lumo
