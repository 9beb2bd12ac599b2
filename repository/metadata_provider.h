#pragma once

#include "core/cancellation.h"
#include "repository/http_client.h"
#include "repository/repository_access.h"
#include "repository/repository_trust.h"

#include <QJsonObject>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

inline constexpr char16_t metaDataDocumentName[] = u"lumo_initial_installer.json";

// The metadata of one document, or nothing when its format is newer than this installer
// reads. Raises JsonError for a missing or mistyped key and for an address that would lower
// the repository's security.
std::optional<MetaData> parseMetaData(const QJsonObject& document, const QUrl& repository);

// Fetches every repository's metadata document at once, each with three attempts.
class MetaDataProvider : public MetaDataSource {
public:
    // `trust` decides which documents may be used; shared with loads that outlive the provider.
    MetaDataProvider(QStringList repositories, std::shared_ptr<RepositoryTrust> trust,
                     std::chrono::milliseconds retryPause = std::chrono::seconds(1));
    // Unfinished loads end at once; nothing refers to the provider afterwards.
    ~MetaDataProvider() override;

    QCoro::Task<> load() override;
    QCoro::Task<bool> loadRepository(QString url);
    void store(const QString& url, const MetaData& metaData);
    QList<MetaData> metaData() const override;
    QString loadedRepositoryUrls() const override;

private:
    // The document's body or why there is none; nothing for a scheme no document comes from.
    // `client` fetches it when it lies on a server.
    QCoro::Task<std::optional<FetchedBody>> fetchDocument(QString documentUrl, qint64 limit,
                                                          std::optional<HttpClient> client);
    // The text of "<document>.minisig", nothing when there is none. On a server it comes over
    // the document's client.
    QCoro::Task<std::optional<QByteArray>> fetchSignature(QString documentUrl,
                                                          std::optional<HttpClient> documentClient);

    struct Entry {
        QString url;
        std::optional<MetaData> metaData;
    };
    std::vector<Entry> entries;
    std::chrono::milliseconds retryPause;
    std::shared_ptr<RepositoryTrust> trust;
    CancellationToken lifetime;
};

} // namespace lumo
