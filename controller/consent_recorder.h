#pragma once

#include <QCoroTask>
#include <QString>

namespace lumo {

class ConsentRecorder {
public:
    virtual ~ConsentRecorder() = default;
    // True when the user's country calls for the data-sharing question.
    virtual QCoro::Task<bool> needsConsentQuestion() = 0;
    virtual void recordConsentDecision(bool agreed) = 0;
    virtual void recordInstallerId(const QString& id) = 0;
};

} // namespace lumo
