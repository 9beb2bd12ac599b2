#include "repository/repository_trust.h"

#include "core/json.h"

namespace lumo {

RepositoryTrust::RepositoryTrust(QList<PublicKey> keys, SeenVersions& seen,
                                 std::function<QDateTime()> now)
    : keys(std::move(keys))
    , seen(seen)
    , now(std::move(now)) {}

RepositoryTrust::Verdict RepositoryTrust::check(const QByteArray& document,
                                                const std::optional<QByteArray>& signature,
                                                bool signatureRequired) {
    Verdict verdict;
    if (!signature) {
        if (signatureRequired) {
            verdict.refusal = Refusal::unsigned_;
            verdict.detail = QStringLiteral("no signature");
        }
        return verdict;
    }
    QString error;
    const std::optional<VerifiedSignature> verified =
        verifySignature(document, *signature, keys, &error);
    if (!verified) {
        verdict.refusal = Refusal::badSignature;
        verdict.detail = error;
        return verdict;
    }
    verdict.keyId = keyIdText(verified->keyId);
    try {
        verdict.validity = parseDocumentValidity(parseJsonObject(document));
    } catch (const JsonError& problem) {
        verdict.refusal = Refusal::noValidity;
        verdict.detail = QString::fromUtf8(problem.what());
        return verdict;
    }
    if (verdict.validity->expires <= now()) {
        verdict.refusal = Refusal::expired;
        return verdict;
    }
    const std::optional<qint64> highest = seen.highest(*verdict.keyId);
    if (highest && verdict.validity->version < *highest) {
        verdict.refusal = Refusal::rolledBack;
        verdict.highestSeen = *highest;
    }
    return verdict;
}

void RepositoryTrust::accept(const Verdict& verdict) {
    if (!verdict.accepted() || !verdict.keyId || !verdict.validity)
        return;
    const std::optional<qint64> highest = seen.highest(*verdict.keyId);
    if (!highest || verdict.validity->version > *highest)
        seen.remember(*verdict.keyId, verdict.validity->version);
}

} // namespace lumo
