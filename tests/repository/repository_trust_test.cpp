/*
 * Tests RepositoryTrust, which decides whether a signed metadata document is accepted. It checks
 * the signature against the trusted key, whether a signature is required, the version and expiry,
 * expiry against an injected clock, and rollback against the highest version remembered per key
 * id. accept() records an accepted version in the shared MemorySeenVersions.
 */
#include "core/signature.h"
#include "repository/repository_trust.h"
#include "tests/support/test_signing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using Refusal = RepositoryTrust::Refusal;

// The trust's fixed clock. The "expired" case sets its expiry equal to this instant, so an expiry
// equal to now is refused.
const QDateTime now(QDate(2026, 12, 13), QTime(12, 0), QTimeZone::utc());

// The default expiry lies after the fixed clock, so only the version decides.
QByteArray document(qint64 version, const char* expires = "2027-01-01T00:00:00Z") {
    return QByteArray(R"({"format-version": "1.1.0", "version": )") + QByteArray::number(version) +
           R"(, "expires": ")" + expires + "\"}";
}

TEST(RepositoryTrust, DecidesBySignatureValidityAndVersion) {
    test::MemorySeenVersions seen;
    RepositoryTrust trust({test::testSigningKey().publicKey}, seen, [] { return now; });
    const QByteArray current = document(5);
    const QString keyId = keyIdText(test::testSigningKey().publicKey.id);
    // With 5 already seen, 5 and 6 pass and 4 is a rollback.
    seen.remember(keyId, 5);

    QString error;
    const std::optional<SecretKey> stranger = generateSecretKey(&error);
    ASSERT_TRUE(stranger);
    const QByteArray unversioned = R"({"format-version": "1.0.0"})";
    // "required" says whether a missing signature is refused. A signature by an unknown key, or
    // over another document, is refused as badSignature even when not required.
    const struct {
        const char* name;
        QByteArray document;
        std::optional<QByteArray> signature;
        bool required;
        Refusal refusal;
    } cases[] = {
        {"signed, current", current, test::signatureOf(current), true, Refusal::none},
        {"signed, newer", document(6), test::signatureOf(document(6)), true, Refusal::none},
        {"unsigned folder", current, std::nullopt, false, Refusal::none},
        {"unsigned network", current, std::nullopt, true, Refusal::unsigned_},
        {"another key", current, test::signatureOf(current, *stranger), false,
         Refusal::badSignature},
        {"another document", current, test::signatureOf(document(6)), true, Refusal::badSignature},
        {"no version or expiry", unversioned, test::signatureOf(unversioned), true,
         Refusal::noValidity},
        {"expired", document(6, "2026-12-13T12:00:00Z"),
         test::signatureOf(document(6, "2026-12-13T12:00:00Z")), true, Refusal::expired},
        {"older", document(4), test::signatureOf(document(4)), true, Refusal::rolledBack},
    };
    for (const auto& test : cases) {
        const RepositoryTrust::Verdict verdict =
            trust.check(test.document, test.signature, test.required);
        EXPECT_EQ(verdict.refusal, test.refusal)
            << test.name << ": " << verdict.detail.toStdString();
    }

    // Only an accepted document raises the version seen, and never lowers it.
    trust.accept(trust.check(document(4), test::signatureOf(document(4)), true));
    EXPECT_EQ(seen.highest(keyId), 5);
    trust.accept(trust.check(document(9), test::signatureOf(document(9)), true));
    EXPECT_EQ(seen.highest(keyId), 9);
    const RepositoryTrust::Verdict older =
        trust.check(document(8), test::signatureOf(document(8)), true);
    EXPECT_EQ(older.refusal, Refusal::rolledBack);
    EXPECT_EQ(older.highestSeen, 9);
}

} // namespace
} // namespace lumo
