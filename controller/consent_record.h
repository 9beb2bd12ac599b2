#pragma once

#include "controller/consent_recorder.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace lumo {

namespace platform {
class RegistryStore;
}

// The IP-geolocation service that tells the user's country; tests pass a local server.
inline constexpr char defaultGeolocationServiceUrl[] = "https://geo.velmora.example";
inline constexpr char geolocationApiKey[] = "k3v7q0m2zr8xa1pd";
// A country answer is a few hundred bytes; a larger one is refused rather than held in memory.
inline constexpr qint64 geolocationBodyLimit = qint64(1) << 20;

// Where the installed product finds the data-sharing decision and the installer id.
inline constexpr char privacyKeyPath[] = "SOFTWARE\\Velmora\\Lumo5\\Privacy\\";

// True when `name` (UTF-8, compared byte for byte) is empty or one of the countries whose users
// are asked before usage data is shared.
bool isConsentCountry(const QByteArray& name);

// `now`, in 100-nanosecond units since 1970-01-01 00:00:00 UTC, as the machine's local time
// with English names whatever the user's locale: "Wed, 01 May 2024 12:00:00 +0200". Empty for a
// time the calendar cannot hold.
QByteArray formatConsentTimestamp(qint64 now);

// The current time in the units formatConsentTimestamp takes.
qint64 currentConsentTime();

// Asks the geolocation service whether the consent question is needed, and keeps the decision
// and the installer id in the machine's registry. No failure here stops an installation: each is
// logged and the call returns.
class RegistryConsentRecorder : public ConsentRecorder {
public:
    explicit RegistryConsentRecorder(
        platform::RegistryStore& registry,
        QString serviceAddress = QString::fromLatin1(defaultGeolocationServiceUrl),
        std::function<qint64()> clock = currentConsentTime);

    QCoro::Task<bool> needsConsentQuestion() override;
    void recordConsentDecision(bool agreed) override;
    void recordInstallerId(const QString& id) override;

private:
    bool openPrivacyKey();
    void logKeyFailure();

    platform::RegistryStore& registry;
    QString serviceAddress;
    std::function<qint64()> clock;
};

} // namespace lumo
