#pragma once

#include "core/signature.h"
#include "repository/seen_versions.h"
#include "repository/signed_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

namespace lumo {

// Whether a repository document (its metadata, its package index) may be used: signed by a
// trusted key, valid now, and not older than one this machine accepted before.
class RepositoryTrust {
public:
    enum class Refusal {
        none,
        unsigned_,    // no signature where one is required
        badSignature, // not by a trusted key, or not over this document
        noValidity,   // signed, but without a version and an expiry
        expired,
        rolledBack,
    };

    struct Verdict {
        Refusal refusal = Refusal::none;
        QString detail;                           // why, for a refusal
        std::optional<QString> keyId;             // of a signed document
        std::optional<DocumentValidity> validity; // of a signed document
        qint64 highestSeen = 0;                   // for a rolled-back one
        bool accepted() const { return refusal == Refusal::none; }
    };

    RepositoryTrust(QList<PublicKey> keys, SeenVersions& seen, std::function<QDateTime()> now);

    // `signature` is the text of the document's ".minisig" file, nothing when there is none.
    // An unsigned document passes only where no signature is required (a folder repository,
    // chosen by whoever runs the program).
    Verdict check(const QByteArray& document, const std::optional<QByteArray>& signature,
                  bool signatureRequired);
    // Records an accepted signed document's version, so an older one is refused from now on.
    void accept(const Verdict& verdict);

private:
    QList<PublicKey> keys;
    SeenVersions& seen;
    std::function<QDateTime()> now;
};

} // namespace lumo
