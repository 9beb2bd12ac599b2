#include "app/unavailable_services.h"

#include "core/logger.h"

namespace lumo {

bool UnavailablePayloadReader::readPayload() {
    logDebug("Reading the embedded payload is not available in this build.");
    return false;
}

std::optional<InstalledProduct> UnavailableProductFinder::findInstalledProduct() {
    logDebug("Detecting an installed product is not available in this build.");
    return std::nullopt;
}

RepairMode UnavailableRepairModeQuery::queryRepairMode(const QString&, int&, std::mutex&) {
    logWarning("Checking the package manager is not available in this build.");
    return RepairMode::Complete;
}

// Without the country check the question is always asked: consent is never assumed.
QCoro::Task<bool> UnavailableConsentRecorder::needsConsentQuestion() {
    co_return true;
}

void UnavailableConsentRecorder::recordConsentDecision(bool agreed) {
    logWarning("Recording the data-sharing decision is not available in this build ({}).", agreed);
}

void UnavailableConsentRecorder::recordInstallerId(const QString& id) {
    logWarning("Recording the installer id is not available in this build ({}).", id);
}

} // namespace lumo
