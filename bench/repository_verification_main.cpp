// What trusting a repository adds to an installation: reading the trusted keys (the built-in
// ones and an operator's), and checking the signed metadata and package index; against
// parsing the same two documents, which an installation does anyway.

#include "bench/median_reporter.h"
#include "core/json.h"
#include "core/logger.h"
#include "core/signature.h"
#include "repository/repository_trust.h"
#include "repository/trusted_keys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <sys/stat.h>

namespace {

// Each benchmark runs this many times, and only the aggregates are reported; main prints the two
// medians from them.
constexpr int repetitions = 15;

// Keeps the highest version remembered per key id in a map and reports none for an id it has not
// seen; a fresh one per iteration means every check starts with no remembered version.
struct MemoryVersions : lumo::SeenVersions {
    std::map<QString, qint64> versions;
    std::optional<qint64> highest(const QString& keyId) override {
        const auto found = versions.find(keyId);
        return found == versions.end() ? std::nullopt : std::optional(found->second);
    }
    void remember(const QString& keyId, qint64 version) override { versions[keyId] = version; }
};

// Built once, outside any timed loop, so key generation, file writing and signing cost nothing in
// either measurement.
struct SignedDocuments {
    QTemporaryDir root;
    QByteArray metaData;
    QByteArray metaDataSignature;
    QByteArray index;
    QByteArray indexSignature;

    // Signs both documents with one newly generated key and places its public half where the
    // trusted-key reading can find it as an operator key.
    SignedDocuments() {
        QString error;
        const lumo::SecretKey key = *lumo::generateSecretKey(&error);
        const QString folder = root.filePath(QStringLiteral("etc/velmora/trusted-keys"));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QFile publicKey(folder + QStringLiteral("/operator.pub"));
        publicKey.open(QIODevice::WriteOnly);
        publicKey.write(lumo::publicKeyFileText(key.publicKey));
        publicKey.close();
        // Points the system root at the temporary folder, so the key folder above is read instead
        // of the machine's own.
        qputenv("LUMO_SYSTEM_ROOT", QFile::encodeName(root.path()));

        // Thirty days ahead, so neither document has expired when it is checked during the run.
        const QByteArray expires =
            QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate).toUtf8();
        metaData = R"({"format-version": "1.1.0", "version": 12, "expires": ")" + expires +
                   R"(", "linux": {"bootstrap": "bootstrap/lumpkg.zip", "bootstrap-size": 4337187,
                   "bootstrap-sha256": ")" +
                   QByteArray(64, 'a') + R"(", "packages": "packages/",
                   "index-size": 374, "index-sha256": ")" +
                   QByteArray(64, 'b') + "\"}}";
        index = R"({"format-version": "1.1.0", "version": 12, "expires": ")" + expires +
                R"(", "packages": [{"name": "lumo-installer", "version": "1.0.0", "archive":
                "lumo-installer-1.0.0.zip", "size": 1000, "sha256": ")" +
                QByteArray(64, 'c') + "\"}]}";
        metaDataSignature = *lumo::signData(metaData, key, "timestamp:1\tfile:m\thashed", &error);
        indexSignature = *lumo::signData(index, key, "timestamp:1\tfile:i\thashed", &error);
    }
};

// A function-local static: the documents are made on the first call, and the temporary folder and
// the variable stay in place until the program ends.
const SignedDocuments& documents() {
    static const SignedDocuments instance;
    return instance;
}

void verification(benchmark::State& state) {
    const SignedDocuments& signedDocuments = documents();
    for (auto _ : state) {
        MemoryVersions versions;
        // The trust and its keys are built inside the loop, so reading the built-in and operator
        // keys is part of each measured iteration.
        lumo::RepositoryTrust trust(lumo::trustedRepositoryKeys(), versions,
                                    [] { return QDateTime::currentDateTimeUtc(); });
        const auto metaData =
            trust.check(signedDocuments.metaData, signedDocuments.metaDataSignature, true);
        const auto index = trust.check(signedDocuments.index, signedDocuments.indexSignature, true);
        if (!metaData.accepted() || !index.accepted()) {
            state.SkipWithError("a document was refused");
            break;
        }
        // Passing the map to DoNotOptimize keeps the compiler from discarding this work.
        trust.accept(metaData);
        benchmark::DoNotOptimize(versions.versions);
    }
}

// The baseline: the same two documents parsed with no key reading and no signature check.
void parsingOnly(benchmark::State& state) {
    const SignedDocuments& signedDocuments = documents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumo::parseJsonObject(signedDocuments.metaData));
        benchmark::DoNotOptimize(lumo::parseJsonObject(signedDocuments.index));
    }
}

} // namespace

BENCHMARK(verification)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(parsingOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// The benchmark names are passed in the order their medians are printed: verification first, then
// parsing only.
int main(int argc, char** argv) {
    lumo::Logger::setInstanceFile(QString());
    return lumo::bench::runAndPrintMedians(argc, argv, "bench_repository_verification",
                                           "verification", "parsingOnly");
}
