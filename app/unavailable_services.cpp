#include "app/unavailable_services.h"

#include "core/logger.h"

namespace lumo {

bool UnavailablePayloadReader::readPayload() {
    logDebug("Reading the embedded payload is not available in this build.");
    return false;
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
