#pragma once

#include "controller/controller_services.h"

// Stand-ins for the services that this build does not have yet. Each says so in the log and
// answers the way that ends the flow on an error page; none of them pretends to succeed.
namespace lumo {

class UnavailablePayloadReader : public EmbeddedPayloadReader {
public:
    bool readPayload() override;
    std::optional<QByteArray> downloadTimestamp() const override { return std::nullopt; }
    std::optional<QByteArray> installerId() const override { return std::nullopt; }
    bool isInstallerExpired(const QByteArray&, const QDateTime&) const override { return false; }
};

class UnavailableConsentRecorder : public ConsentRecorder {
public:
    QCoro::Task<bool> needsConsentQuestion() override;
    void recordConsentDecision(bool agreed) override;
    void recordInstallerId(const QString& id) override;
};

} // namespace lumo
