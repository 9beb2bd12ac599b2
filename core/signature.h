#pragma once

// Detached Ed25519 signatures in minisign's file formats, so that repositories signed here can
// be checked with minisign and the other way round.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace lumo {

// Eight bytes naming a key pair; each signature carries the id of the key that made it.
using KeyId = std::array<std::uint8_t, 8>;

// As minisign prints it: the bytes read as a little-endian number, 16 upper-case hex digits.
QString keyIdText(const KeyId& id);

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{}; // Ed25519
    friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

// The seed is wiped from memory when the key goes.
struct SecretKey {
    PublicKey publicKey;
    std::array<std::uint8_t, 32> seed{}; // Ed25519 private key
    SecretKey() = default;
    SecretKey(const SecretKey&) = default;
    SecretKey& operator=(const SecretKey&) = default;
    ~SecretKey();
};

struct Signature {
    // "ED": the signature is over the BLAKE2b-512 digest of the data; legacy "Ed": over the data.
    bool prehashed = true;
    KeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    QByteArray trustedComment;
    // Over signature || trustedComment, so the comment cannot be changed or moved.
    std::array<std::uint8_t, 64> globalSignature{};
};

// Key and signature files are a few lines; anything longer is refused unread. A signature file
// from minisign holds at most about 5 KiB (a 4 KiB trusted comment).
constexpr qsizetype maxKeyFileBytes = 4096;
constexpr qsizetype maxSignatureFileBytes = 8192;
// What signData accepts: far more than a time and a file name, well within minisign's limits.
constexpr qsizetype maxTrustedCommentBytes = 1024;

// Line ends may be "\n" or "\r\n", the last one may be missing; nothing else is lenient.
// A public key is its file ("untrusted comment: ..." and the key line) or the key line alone.
std::optional<PublicKey> parsePublicKey(QByteArrayView text, QString* error);
// Only the unencrypted form (minisign -G -W); its checksum and key halves are checked.
std::optional<SecretKey> parseSecretKey(QByteArrayView text, QString* error);
std::optional<Signature> parseSignature(QByteArrayView text, QString* error);

std::optional<PublicKey> readPublicKeyFile(const QString& path, QString* error);
std::optional<SecretKey> readSecretKeyFile(const QString& path, QString* error);

struct VerifiedSignature {
    KeyId keyId{};
    QByteArray trustedComment;
};

// Checks a signature file's text against the data: its key id must name a trusted key, and
// both the data's and the trusted comment's signatures must verify with that key. The error is
// one line: "no trusted key with id ...", "signature does not match", "trusted comment signature
// does not match", "malformed signature file: ...".
std::optional<VerifiedSignature> verifySignature(QByteArrayView data, QByteArrayView signatureFile,
                                                 const QList<PublicKey>& trustedKeys,
                                                 QString* error);
// The same for a file, read in chunks (a legacy signature needs the whole file, up to 64 MiB),
// with its signature file at signaturePath.
std::optional<VerifiedSignature> verifyFileSignature(const QString& path,
                                                     const QString& signaturePath,
                                                     const QList<PublicKey>& trustedKeys,
                                                     QString* error);

// "timestamp:<seconds>\tfile:<base name>\thashed", as minisign writes by default.
QByteArray defaultTrustedComment(const QString& path, qint64 unixSeconds);

// The text of a signature file in the prehashed form, exactly as minisign writes it. The
// trusted comment must be one line of at most maxTrustedCommentBytes.
std::optional<QByteArray> signData(QByteArrayView data, const SecretKey& key,
                                   QByteArrayView trustedComment, QString* error);
std::optional<QByteArray> signFile(const QString& path, const SecretKey& key,
                                   QByteArrayView trustedComment, QString* error);

// A new key pair with a random id.
std::optional<SecretKey> generateSecretKey(QString* error);

// The key line alone, as minisign -P takes it.
QByteArray publicKeyLine(const PublicKey& key);
QByteArray publicKeyFileText(const PublicKey& key);
// Unencrypted, readable by minisign -W.
QByteArray secretKeyFileText(const SecretKey& key);

// Writes both files, neither of which may exist yet. The secret key file is created with mode
// 0600, so no other user can ever open it; when the public key cannot be written, it is removed.
bool writeKeyPair(const SecretKey& key, const QString& secretKeyPath, const QString& publicKeyPath,
                  QString* error);

} // namespace lumo
