/*
 * Words the refusals of a package index and checks the form of pinned index digests.
 */
#include "lumpkg/index_trust.h"

#include "core/file_hash.h"

#include <algorithm>
#include <array>
#include <memory>

namespace lumo::lumpkg {

// The expired and rolledBack cases read verdict.validity, which must then be set.
QString refusalText(const RepositoryTrust::Verdict& verdict) {
    switch (verdict.refusal) {
    case RepositoryTrust::Refusal::none:
        return {};
    case RepositoryTrust::Refusal::unsigned_:
    // A missing signature and a bad one read the same; the detail tells them apart.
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
    // Reached only for a refusal value outside the listed ones.
    return {};
}

QString pinMismatchText() {
    return QStringLiteral("index differs from the one the repository's signed metadata names");
}

bool isSha256Digest(const QString& text) {
    // Upper-case hex is refused: 64 'a' characters pass, while 64 'A' characters fail.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace lumo::lumpkg
