#include "repository/metadata_provider.h"

#include "core/cancellable_sleep.h"
#include "core/json.h"
#include "core/logger.h"
#include "core/repository_url.h"
#include "core/semver.h"
#include "platform/bounded_read.h"
#include "repository/downloader.h"
#include "repository/http_client.h"
#include "repository/signed_document.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumo {

namespace {

constexpr int maxAttempts = 3;
// A metadata document is a few hundred bytes; anything far larger is not one.
constexpr qint64 documentSizeLimit = 1 << 20;

const semver::version& supportedFormatVersion() {
    static const semver::version version = semver::parse("1.0.0");
    return version;
}

// The files a repository names may not be fetched less safely than the repository itself:
// plain http stays on the validated local host, and only a folder repository names folders.
void requireSafeTarget(const QUrl& target, const QUrl& repository) {
    const QString scheme = target.scheme().toLower();
    const QString repositoryScheme = repository.scheme().toLower();
    const bool allowed =
        scheme == u"https" || (scheme == u"file" && repositoryScheme == u"file") ||
        (scheme == u"http" && repositoryScheme == u"http" && target.host() == repository.host() &&
         target.port(80) == repository.port(80));
    if (!allowed)
        throw JsonError("address not allowed for this repository: " +
                        maskedUrl(target.toString(QUrl::FullyEncoded)).toStdString());
}

// A folder repository's document that cannot be read, with the errno behind it.
class DocumentReadError : public std::runtime_error {
public:
    explicit DocumentReadError(int code, const std::string& message = {})
        : std::runtime_error(message.empty() ? std::generic_category().message(code) : message)
        , code(code) {}
    int code;
};

// Reads at most one byte beyond the limit. Non-blocking, so a named pipe in place of the
// document cannot hold the load up; only a regular file is read.
FetchedBody readDocumentFile(const QString& path, qint64 limit) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw DocumentReadError(errno);
    const auto fail = [descriptor](int code, const std::string& message = {}) {
        ::close(descriptor);
        throw DocumentReadError(code, message);
    };
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        fail(errno);
    if (S_ISDIR(status.st_mode))
        fail(EISDIR);
    if (!S_ISREG(status.st_mode))
        fail(EINVAL, "not a regular file");
    int readError = 0;
    std::optional<QByteArray> read = platform::readAtMostOnePast(descriptor, limit, &readError);
    if (!read)
        fail(readError);
    ::close(descriptor);
    if (read->size() > limit)
        return {std::nullopt,
                {EMSGSIZE, QStringLiteral("document longer than %1 bytes").arg(limit)}};
    return {std::move(*read), {}};
}

} // namespace

std::optional<MetaData> parseMetaData(const QJsonObject& document, const QUrl& repository) {
    const QString formatVersion = stringMember(document, QStringLiteral("format-version"));
    logDebug("Parsing server format version for \"{}\" repo...",
             maskedUrl(repository.toString(QUrl::FullyEncoded)));
    bool supported = false;
    bool namesDigests = false;
    try {
        const semver::version version = semver::parse(formatVersion.toStdString());
        logDebug("Retrieved version: {}", formatVersion);
        supported = version.major <= supportedFormatVersion().major;
        namesDigests = version.major == 1 && version.minor >= 1;
        logDebug("Is supported: {}", supported);
    } catch (const semver::semver_exception&) {
        logError("Unknown error while comparing versions");
    }
    if (!supported) {
        logWarning("Currently supported format version is lower than server provided");
        return std::nullopt;
    }

    const QJsonObject section = objectMember(document, QStringLiteral("linux"));
    const QString bootstrap = stringMember(section, QStringLiteral("bootstrap"));
    const QString packages = stringMember(section, QStringLiteral("packages"));
    const QUrl& base = repository;
    MetaData metaData;
    metaData.bootstrapUri = base.resolved(QUrl(bootstrap));
    metaData.bootstrapSha2Uri = base.resolved(QUrl(bootstrap + QStringLiteral(".sha2")));
    metaData.packagesUri = base.resolved(QUrl(packages));
    metaData.bootstrapPath = bootstrap;
    metaData.bootstrapSha2Path = bootstrap + QStringLiteral(".sha2");
    if (namesDigests) {
        metaData.bootstrap = FileDigest{sizeMember(section, QStringLiteral("bootstrap-size")),
                                        sha256Member(section, QStringLiteral("bootstrap-sha256"))};
        metaData.index = FileDigest{sizeMember(section, QStringLiteral("index-size")),
                                    sha256Member(section, QStringLiteral("index-sha256"))};
    }
    for (const QUrl& target :
         {metaData.bootstrapUri, metaData.bootstrapSha2Uri, metaData.packagesUri}) {
        if (!target.isValid())
            throw JsonError("not an address: " +
                            maskedUrl(target.toString(QUrl::FullyEncoded)).toStdString());
        requireSafeTarget(target, base);
    }
    return metaData;
}

MetaDataProvider::MetaDataProvider(QStringList repositories, std::shared_ptr<RepositoryTrust> trust,
                                   std::chrono::milliseconds retryPause)
    : retryPause(retryPause)
    , trust(std::move(trust)) {
    for (QString& url : repositories)
        entries.push_back(Entry{std::move(url), std::nullopt});
}

MetaDataProvider::~MetaDataProvider() {
    lifetime.cancel();
}

QCoro::Task<> MetaDataProvider::load() {
    std::vector<QCoro::Task<bool>> loads;
    for (const Entry& entry : entries)
        loads.push_back(loadRepository(entry.url));
    for (QCoro::Task<bool>& repositoryLoad : loads)
        co_await repositoryLoad;
}

QCoro::Task<std::optional<FetchedBody>>
MetaDataProvider::fetchDocument(QString documentUrl, qint64 limit,
                                std::optional<HttpClient> client) {
    if (isFileUrl(documentUrl))
        co_return readDocumentFile(fileUrlToPath(QUrl(documentUrl)), limit);
    if (client) {
        QCoro::Task<FetchedBody> fetch = fetchBodyOrFailure(std::move(*client), limit, lifetime);
        co_return co_await std::move(fetch);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>>
MetaDataProvider::fetchSignature(QString documentUrl, std::optional<HttpClient> documentClient) {
    const QString suffix = QStringLiteral(".minisig");
    try {
        std::optional<HttpClient> client;
        if (documentClient)
            client = documentClient->withSuffix(suffix);
        // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
        QCoro::Task<std::optional<FetchedBody>> fetch =
            fetchDocument(documentUrl + suffix, maxSignatureFileBytes, std::move(client));
        const std::optional<FetchedBody> fetched = co_await std::move(fetch);
        if (fetched && fetched->body)
            co_return *fetched->body;
    } catch (const DocumentReadError&) {
    }
    co_return std::nullopt;
}

namespace {

// One line for each refusal, naming the repository only in its masked form.
void logRefusal(const RepositoryTrust::Verdict& verdict, const QString& url) {
    switch (verdict.refusal) {
    case RepositoryTrust::Refusal::none:
        return;
    case RepositoryTrust::Refusal::unsigned_:
    case RepositoryTrust::Refusal::badSignature:
    case RepositoryTrust::Refusal::noValidity:
        logWarning("Repository is not signed by a trusted key: {}", maskedUrl(url));
        logDebug("Signature refused: {}", verdict.detail);
        return;
    case RepositoryTrust::Refusal::expired:
        logWarning("Repository metadata expired at {}", formatUtcTime(verdict.validity->expires));
        return;
    case RepositoryTrust::Refusal::rolledBack:
        logWarning("Repository metadata is older than the one seen before: {} < {}",
                   verdict.validity->version, verdict.highestSeen);
        return;
    }
}

} // namespace

QCoro::Task<bool> MetaDataProvider::loadRepository(QString url) {
    // Copies: once the provider is gone, the coroutine must not reach into it.
    const CancellationToken token = lifetime;
    const std::chrono::milliseconds pause = retryPause;
    const std::shared_ptr<RepositoryTrust> trust = this->trust;
    const QString documentUrl = withTrailingSlash(url) + QString::fromUtf16(metaDataDocumentName);
    try {
        int attempt = 0;
        while (attempt < maxAttempts) {
            try {
                // One client for the document and its signature: one connection for both.
                const std::optional<HttpClient> client = serverClientFor(documentUrl);
                QCoro::Task<std::optional<FetchedBody>> fetch =
                    fetchDocument(documentUrl, documentSizeLimit, client);
                const std::optional<FetchedBody> fetched = co_await std::move(fetch);
                token.throwIfCancelled();
                const std::optional<QByteArray> text =
                    fetched ? fetched->body : std::optional<QByteArray>();
                if (!text || text->isEmpty()) {
                    if (fetched && !fetched->body)
                        logError("Failed to download metadata: {}, msg={}, code={:#04x}",
                                 maskedUrl(url), fetched->failure.message, fetched->failure.code);
                    ++attempt;
                    logWarning("Won't get meta, invalid repo path provided: {}", maskedUrl(url));
                    co_await sleepFor(pause, token);
                    continue;
                }
                // Whoever runs the installer as root chose a folder; a network repository
                // proves its documents with a signature.
                const bool folder = isFileUrl(url);
                QCoro::Task<std::optional<QByteArray>> signatureFetch =
                    fetchSignature(documentUrl, client);
                const std::optional<QByteArray> signature = co_await std::move(signatureFetch);
                token.throwIfCancelled();
                const RepositoryTrust::Verdict verdict = trust->check(*text, signature, !folder);
                if (!verdict.accepted()) {
                    logRefusal(verdict, url);
                    co_return false;
                }
                if (!signature)
                    logWarning("Repository is not signed; the folder is used as it is: {}",
                               maskedUrl(url));
                QJsonObject document;
                try {
                    document = parseJsonObject(*text);
                } catch (const JsonError&) {
                    logError("Failed to parse json: {}", maskedUrl(documentUrl));
                }
                if (const std::optional<MetaData> metaData = parseMetaData(document, QUrl(url))) {
                    trust->accept(verdict);
                    store(url, *metaData);
                    co_return true;
                }
                logError("Failed to parse metadata: {}", maskedUrl(documentUrl));
            } catch (const DocumentReadError& error) {
                logError("Failed to download metadata: {}, msg={}, code={:#04x}", maskedUrl(url),
                         error.what(), error.code);
            } catch (const JsonError& error) {
                // The document is there but is not the metadata this installer reads.
                logError("Failed to download metadata: {}, msg={}, code={:#04x}", maskedUrl(url),
                         error.what(), EBADMSG);
            }
            ++attempt;
            if (attempt < maxAttempts) {
                logWarning("Retry {}/{}", attempt, maxAttempts);
                co_await sleepFor(pause, token);
            }
        }
    } catch (const OperationCancelled&) {
    }
    co_return false;
}

void MetaDataProvider::store(const QString& url, const MetaData& metaData) {
    for (Entry& entry : entries) {
        if (entry.url == url) {
            entry.metaData = metaData;
            return;
        }
    }
}

QList<MetaData> MetaDataProvider::metaData() const {
    QList<MetaData> result;
    for (const Entry& entry : entries) {
        if (entry.metaData)
            result.append(*entry.metaData);
        else
            logWarning("No metadata ready for: {}", maskedUrl(entry.url));
    }
    return result;
}

QString MetaDataProvider::loadedRepositoryUrls() const {
    QStringList urls;
    for (const MetaData& metaData : metaData())
        urls.append(metaData.packagesUri.toString(QUrl::FullyEncoded));
    return urls.join(u' ');
}

} // namespace lumo
