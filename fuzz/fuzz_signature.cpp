/*
 * Gives the same input to the public key, secret key and signature parsers. A key that parses must
 * parse again, unchanged, from the text written for it, and every refusal must carry a reason of
 * exactly one line. A parsed signature must have a trusted comment of one line. It is then
 * verified against a fixed key stored under the signature's own key id, and a refusal there must
 * also give a one-line reason.
 */
#include "core/signature.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every refusal is one line that says something.
void checkReason(const QString& error) {
    if (error.isEmpty() || error.contains(u'\n'))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    const QByteArray text = lumo::fuzz::bytesOf(data, size);

    QString error;
    // The second parse gets no error pointer; the whole optional, key included, must compare
    // equal.
    if (const std::optional<lumo::PublicKey> key = lumo::parsePublicKey(text, &error)) {
        // What is written reads back as the same key.
        if (lumo::parsePublicKey(lumo::publicKeyFileText(*key), nullptr) != key)
            __builtin_trap();
    } else {
        checkReason(error);
    }

    // Cleared so that each parser's reason is judged alone and not left over from the parser
    // before.
    error.clear();
    if (const std::optional<lumo::SecretKey> key = lumo::parseSecretKey(text, &error)) {
        const std::optional<lumo::SecretKey> again =
            lumo::parseSecretKey(lumo::secretKeyFileText(*key), nullptr);
        // Secret keys are compared by their public key and seed fields, where public keys are
        // compared whole.
        if (!again || again->publicKey != key->publicKey || again->seed != key->seed)
            __builtin_trap();
    } else {
        checkReason(error);
    }

    error.clear();
    if (const std::optional<lumo::Signature> signature = lumo::parseSignature(text, &error)) {
        if (signature->trustedComment.contains('\n') || signature->trustedComment.contains('\r'))
            __builtin_trap();
        // The seed signatures' key under the signature's id: verification runs both Ed25519 checks.
        lumo::PublicKey trusted;
        trusted.id = signature->keyId;
        trusted.key = {0x89, 0x53, 0xb1, 0xbe, 0x87, 0xfc, 0x21, 0xea, 0x3d, 0xb2, 0x44,
                       0xda, 0x44, 0x21, 0x9c, 0x7d, 0xef, 0x3c, 0x4f, 0xf4, 0x09, 0x30,
                       0x3b, 0x51, 0x54, 0x39, 0xd5, 0x10, 0xb5, 0x48, 0x4d, 0x0a};
        if (!lumo::verifySignature("Repository index, signed with minisign.\n", text, {trusted},
                                   &error))
            checkReason(error);
    } else {
        checkReason(error);
    }
    return 0;
}
