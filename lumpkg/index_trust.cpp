#include "lumpkg/index_trust.h"

#include <algorithm>
#include <array>
#include <memory>
#include <openssl/evp.h>

namespace lumo::lumpkg {

QString refusalText(const RepositoryTrust::Verdict& verdict) {
    switch (verdict.refusal) {
    case RepositoryTrust::Refusal::none:
        return {};
    case RepositoryTrust::Refusal::unsigned_:
    case RepositoryTrust::Refusal::badSignature:
        return QStringLiteral("not signed by a trusted key: ") + verdict.detail;
    case RepositoryTrust::Refusal::noValidity:
        return QStringLiteral("signed index without a version and an expiry");
    case RepositoryTrust::Refusal::expired:
        return QStringLiteral("index expired at ") + formatUtcTime(verdict.validity->expires);
    case RepositoryTrust::Refusal::rolledBack:
        return QStringLiteral("index version %1 is older than version %2 seen before")
            .arg(verdict.validity->version)
            .arg(verdict.highestSeen);
    }
    return {};
}

QString pinMismatchText() {
    return QStringLiteral("index differs from the one the repository's signed metadata names");
}

bool isSha256Digest(const QString& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString sha256Hex(QByteArrayView data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // OpenSSL's digest, as everywhere else in the programs; a failure gives no digest at all,
    // which matches no pin.
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), digest.data(), &length,
                   EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<int>(length)).toHex());
}

} // namespace lumo::lumpkg
