#include "controller/consent_record.h"

#include "core/json.h"
#include "core/logger.h"
#include "platform/registry_store.h"
#include "repository/http_client.h"

#include <QByteArrayView>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iterator>
#include <locale.h>
#include <string>
#include <time.h>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

constexpr QByteArrayView consentCountries[] = {
    "Austria",
    "Belgium",
    "Brazil",
    "Bulgaria",
    "China",
    "Cyprus",
    "Czech Republic",
    "Germany",
    "Denmark",
    "Estonia",
    "Finland",
    "France",
    "Greece",
    "Croatia",
    "Hungary",
    "Ireland",
    "Iceland",
    "Italy",
    "Japan",
    "Liechtenstein",
    "Lithuania",
    "Luxembourg",
    "Latvia",
    "Malta",
    "Netherlands",
    "Norway",
    "Philippines",
    "Poland",
    "Portugal",
    "Romania",
    "Russian Federation",
    "Singapore",
    "Slovakia",
    "Slovenia",
    "South Africa",
    "South Korea",
    "Spain",
    "Sweden",
    "Switzerland",
    "United Kingdom",
    "Ukraine",
};

// The codes of "Error while detecting country" lines are errno values: EBADMSG for an answer
// that is not the expected JSON (not JSON, a member missing or of another type), EMSGSIZE for
// an answer beyond geolocationBodyLimit.
void logDetectionError(const std::string& message, int code) {
    logWarning("Error while detecting country: {}, code={:#04x}", message, code);
}

// location -> country -> name of the service's answer; JsonError when any step is missing.
QString countryName(const QByteArray& body) {
    const QJsonObject answer = parseJsonObject(body);
    const QJsonObject country = objectMember(objectMember(answer, u"location"_s), u"country"_s);
    return stringMember(country, u"name"_s);
}

platform::RegistryValue dword(quint32 number) {
    platform::RegistryValue value;
    value.type = platform::RegistryType::Dword;
    value.number = number;
    return value;
}

platform::RegistryValue text(QString content) {
    platform::RegistryValue value;
    value.type = platform::RegistryType::String;
    value.text = std::move(content);
    return value;
}

} // namespace

bool isConsentCountry(const QByteArray& name) {
    if (name.isEmpty())
        return true;
    return std::find(std::begin(consentCountries), std::end(consentCountries),
                     QByteArrayView(name)) != std::end(consentCountries);
}

QByteArray formatConsentTimestamp(qint64 now) {
    const std::time_t seconds = static_cast<std::time_t>(now / 10'000'000);
    // localtime_r need not look at TZ again; the machine's zone may have been set since.
    tzset();
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    // The C locale's names are the English ones, and it is present on every machine.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!english)
        return {};
    char buffer[128];
    const std::size_t length =
        strftime_l(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S %z", &local, english);
    return QByteArray(buffer, qsizetype(length));
}

qint64 currentConsentTime() {
    using Ticks = std::chrono::duration<qint64, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

RegistryConsentRecorder::RegistryConsentRecorder(platform::RegistryStore& registry,
                                                 QString serviceAddress,
                                                 std::function<qint64()> clock)
    : registry(registry)
    , serviceAddress(std::move(serviceAddress))
    , clock(std::move(clock)) {}

QCoro::Task<bool> RegistryConsentRecorder::needsConsentQuestion() {
    const QString url = serviceAddress + u"?key="_s + QString::fromLatin1(geolocationApiKey);
    // The status does not matter: a service may answer with an error status and still name the
    // country. The client's idle time-out keeps a silent service from holding the flow.
    const FetchedResponse response =
        co_await fetchResponse(makeHttpClient(url), geolocationBodyLimit);
    if (response.outcome == FetchedResponse::Outcome::TooLarge) {
        logDetectionError(fmt::format("the answer is larger than {} bytes", geolocationBodyLimit),
                          EMSGSIZE);
    } else if (response.outcome == FetchedResponse::Outcome::Received && !response.body.isEmpty()) {
        try {
            co_return isConsentCountry(countryName(response.body).toUtf8());
        } catch (const JsonError& error) {
            logDetectionError(error.what(), EBADMSG);
        }
    }
    logWarning("Cannot detect country, force consent question.");
    co_return true;
}

// The codes of the "Failed to create key" and "Failed to write id key" lines are the registry
// store's: result= is SQLite's extended result code (14 cannot open, 8 read-only), gle= the
// errno behind it (13 permission denied, 30 read-only file system), 0 where there is none.
bool RegistryConsentRecorder::openPrivacyKey() {
    if (registry.createKey(QString::fromLatin1(privacyKeyPath)))
        return true;
    logKeyFailure();
    return false;
}

void RegistryConsentRecorder::logKeyFailure() {
    logError("Failed to create key: {}, result={}, gle={}", privacyKeyPath,
             registry.lastResultCode(), registry.lastSystemError());
}

void RegistryConsentRecorder::recordConsentDecision(bool agreed) {
    if (!openPrivacyKey())
        return;
    // Each value in a transaction of its own: a time that cannot be written must not take the
    // user's decision with it.
    const QString key = QString::fromLatin1(privacyKeyPath);
    if (registry.setValue(key, u"DataCollectionConsent"_s, dword(agreed ? 1 : 0)))
        logDebug("Written user decision about data consent: {}.", agreed);
    else
        logError("Failed to wite data consent key.");
    const QByteArray timestamp = formatConsentTimestamp(clock());
    if (registry.setValue(key, u"DataCollectionConsentTimestamp"_s,
                          text(QString::fromLatin1(timestamp))))
        logDebug("Written data consent timestamp: {}.", timestamp);
    else
        logError("Failed to write data consent key.");
}

void RegistryConsentRecorder::recordInstallerId(const QString& id) {
    if (!openPrivacyKey())
        return;
    if (registry.setValue(QString::fromLatin1(privacyKeyPath), u"Mpid"_s, text(id)))
        logDebug("Written id: {}.", id);
    else
        logError("Failed to write id key; result={}, gle={}", registry.lastResultCode(),
                 registry.lastSystemError());
}

} // namespace lumo
