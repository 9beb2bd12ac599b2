#include "lumpkg/package_manager.h"

#include "core/file_hash.h"
#include "core/json.h"
#include "core/repository_url.h"
#include "core/signature.h"
#include "lumpkg/fault_points.h"
#include "lumpkg/folder_lock.h"
#include "lumpkg/index_trust.h"
#include "lumpkg/installed_record.h"
#include "lumpkg/seen_versions_file.h"
#include "lumpkg/small_files.h"
#include "lumpkg/transaction.h"
#include "repository/downloader.h"
#include "repository/http_client.h"
#include "repository/package_index.h"
#include "repository/repository_trust.h"
#include "repository/trusted_keys.h"
#include "repository/zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <sys/statvfs.h>
#include <variant>

namespace lumo::lumpkg {

namespace {

const QString repositoryKey = QStringLiteral("RepositoryUrl");
// The SHA-256 digests of the index the repositories must serve, as the installer learns them
// from the signed metadata: a signed index of another publication is refused too.
// An index lists packages; a document far larger than this is not one.
constexpr qint64 indexSizeLimit = 16 << 20;

const QString indexFileName = QString::fromUtf16(packageIndexName);
const QString signatureSuffix = QStringLiteral(".minisig");

// Plain http carries no proof of its origin: only this machine may be reached that way.
// A host name counts as this machine when every address it resolves to is a loopback one.
bool reachesOnlyThisMachine(const QUrl& url) {
    const QString host = url.host();
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    const QHostInfo resolved = QHostInfo::fromName(host);
    const QList<QHostAddress> addresses = resolved.addresses();
    return resolved.error() == QHostInfo::NoError && !addresses.isEmpty() &&
           std::all_of(addresses.begin(), addresses.end(),
                       [](const QHostAddress& each) { return each.isLoopback(); });
}

// Why the package manager will not use this address, or nothing when it may.
std::optional<QString> refusedAddress(const QString& url) {
    if (isHttpsUrl(url) || isFileUrl(url))
        return std::nullopt;
    if (!isHttpUrl(url))
        return QStringLiteral("not an https, http or file repository: ") + maskedUrl(url);
    if (!reachesOnlyThisMachine(QUrl(url)))
        return QStringLiteral("plain http is allowed only to this machine; use https for ") +
               maskedUrl(url);
    return std::nullopt;
}

// The values of a file, one per line, so that credentials need not stand on a command line that
// every user can read.
std::variant<QStringList, QString> valuesFromFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("not a file: ") + path;
    const std::optional<QByteArray> content = readSmallFile(path, 1 << 20);
    if (!content)
        return QStringLiteral("cannot read ") + path;
    QStringList values;
    for (const QByteArray& line : content->split('\n')) {
        const QString value = QString::fromUtf8(line).trimmed();
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

QCoro::Task<std::optional<QByteArray>> fetchDocument(QString url,
                                                     std::optional<HttpClient> client) {
    if (refusedAddress(url))
        co_return std::nullopt;
    if (isFileUrl(url))
        co_return readSmallFile(fileUrlToPath(QUrl(url)), indexSizeLimit);
    if (client) {
        QCoro::Task<std::optional<QByteArray>> fetch =
            fetchBody(std::move(*client), indexSizeLimit);
        co_return co_await std::move(fetch);
    }
    co_return std::nullopt;
}

// The text of the index's signature file, nothing when the repository has none. A folder's
// signature file that is there but cannot be read yields bytes that fail verification, so the
// folder is refused rather than taken as unsigned. On a server it comes over the index's
// client, so over the index's connection.
QCoro::Task<std::optional<QByteArray>> fetchSignature(QString indexUrl,
                                                      std::optional<HttpClient> indexClient) {
    const QString url = indexUrl + signatureSuffix;
    if (isFileUrl(url)) {
        const QString path = fileUrlToPath(QUrl(url));
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            co_return std::nullopt;
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            co_return QByteArray();
        // One byte past the limit, so the verification tells an over-long file.
        co_return file.read(maxSignatureFileBytes + 1);
    }
    if (!indexClient)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> fetch =
        fetchBody(indexClient->withSuffix(signatureSuffix), maxSignatureFileBytes);
    co_return co_await std::move(fetch);
}

// Prints {"data":{"percents":N}} at every whole percent of the bytes, never going back, and
// keeps 100 for the end of the whole installation.
class ProgressPrinter {
public:
    ProgressPrinter(std::function<void(const QByteArray&)> output, bool enabled)
        : output(std::move(output))
        , enabled(enabled) {}
    void bytes(qint64 received, qint64 total) {
        if (total <= 0)
            return;
        const int percent = static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
        if (percent == lastBytePercent)
            return;
        lastBytePercent = percent;
        print(std::min(percent, 99));
    }
    void print(int percent) {
        shown = std::max(shown, percent);
        if (enabled)
            output("{\"data\":{\"percents\":" + QByteArray::number(shown) + "}}");
    }

private:
    std::function<void(const QByteArray&)> output;
    bool enabled;
    int lastBytePercent = -1;
    int shown = 0;
};

// The bytes a process may still write to the file system of `folder`, when it can tell. Asked
// of the file system itself: a mount table (which a chroot may not show) is not needed.
std::optional<qint64> freeBytesIn(const QString& folder) {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Whether a command only reads the folder, and so may share it with other readers.
bool onlyReads(const QString& command) {
    return command == u"get-config" || command == u"check" || command == u"list";
}

} // namespace

PackageManager::PackageManager(QString installDir, QString tempDir,
                               std::function<void(const QByteArray&)> output,
                               std::function<void(const QByteArray&)> warning)
    : installDir(std::move(installDir))
    , tempDir(std::move(tempDir))
    , output(std::move(output))
    , warning(std::move(warning)) {
    if (this->tempDir.isEmpty())
        this->tempDir = this->installDir + QStringLiteral("/tmp");
}

QString PackageManager::stateDir() const {
    return installDir + QStringLiteral("/.lumpkg");
}

QCoro::Task<std::optional<QString>> PackageManager::run(Invocation invocation) {
    const QString& command = invocation.command;
    if (command == u"--version") {
        output(QByteArray("lumpkg ") + lumpkgVersion);
        co_return std::nullopt;
    }
    // A reader of a folder no lumpkg has written to has nothing to wait for.
    const bool reader = onlyReads(command);
    std::optional<FolderLock> lock;
    if (!reader || QFileInfo(stateDir()).isDir()) {
        if (!reader && !QDir().mkpath(stateDir()))
            co_return QStringLiteral("cannot create folder ") + stateDir();
        auto taken = FolderLock::take(
            stateDir() + QStringLiteral("/lock"), installDir,
            reader ? FolderLock::Mode::shared : FolderLock::Mode::exclusive, lockPatience);
        if (const QString* error = std::get_if<QString>(&taken))
            co_return *error;
        lock.emplace(std::move(std::get<FolderLock>(taken)));
        // A change another run left cut short is finished or undone before anything else
        // looks at the folder; only a run that holds the folder alone may do that.
        if (Transaction::isPending(installDir) || !reader) {
            if (const std::optional<QString> error =
                    lock->change(FolderLock::Mode::exclusive, lockPatience))
                co_return error;
            if (const std::optional<QString> error = Transaction::recover(installDir))
                co_return error;
        }
    }
    if (command == u"init")
        co_return init();
    if (command == u"set-config")
        co_return setConfig(invocation.arguments, invocation.valuesFile);
    if (command == u"get-config")
        co_return getConfig(invocation.arguments, invocation.json);
    if (command == u"update")
        co_return co_await update(invocation.indexDigests);
    if (command == u"install")
        co_return co_await install(invocation.arguments, invocation.json);
    if (command == u"check")
        co_return check();
    if (command == u"list")
        co_return list(invocation.json);
    if (command == u"remove")
        co_return remove(invocation.arguments);
    co_return QStringLiteral("unknown command: ") + command;
}

std::optional<QString> PackageManager::init() {
    for (const QString& folder : {installDir, tempDir, stateDir()}) {
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot create folder ") + folder;
    }
    if (!QFileInfo(stateDir() + QStringLiteral("/config.json")).exists())
        return setConfig({repositoryKey}, {});
    return std::nullopt;
}

std::optional<QString> PackageManager::setConfig(const QStringList& arguments,
                                                 const QString& valuesFile) {
    if (arguments.isEmpty() || arguments.first() != repositoryKey)
        return QStringLiteral("set-config knows only the key ") + repositoryKey;
    QStringList urls = arguments.mid(1);
    if (!valuesFile.isEmpty()) {
        auto fromFile = valuesFromFile(valuesFile);
        if (const QString* error = std::get_if<QString>(&fromFile))
            return *error;
        urls += std::get<QStringList>(fromFile);
    }
    QJsonArray repositories;
    for (const QString& url : urls) {
        if (const std::optional<QString> refusal = refusedAddress(url))
            return refusal;
        repositories.append(withTrailingSlash(url));
    }
    if (!QDir().mkpath(stateDir()))
        return QStringLiteral("cannot create folder ") + stateDir();
    QString error;
    // Readable by its owner only: an address may carry a password.
    if (!writeAtomically(stateDir() + QStringLiteral("/config.json"),
                         QJsonDocument(QJsonObject{{repositoryKey, repositories}}).toJson(), &error,
                         QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("cannot write the configuration: ") + error;
    return std::nullopt;
}

std::optional<QJsonObject> PackageManager::configuration() const {
    const std::optional<QByteArray> content =
        readSmallFile(stateDir() + QStringLiteral("/config.json"), indexSizeLimit);
    if (!content)
        return std::nullopt;
    try {
        return parseJsonObject(*content);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<QStringList> PackageManager::configuredRepositories() const {
    const std::optional<QJsonObject> settings = configuration();
    if (!settings)
        return std::nullopt;
    try {
        return stringArrayMember(*settings, repositoryKey);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<QString> PackageManager::getConfig(const QStringList& arguments, bool json) {
    if (arguments != QStringList{repositoryKey})
        return QStringLiteral("get-config knows only the key ") + repositoryKey;
    const std::optional<QStringList> repositories = configuredRepositories();
    if (!repositories)
        return QStringLiteral("no readable configuration in ") + stateDir();
    if (!json) {
        output((repositoryKey + QStringLiteral(": ") + repositories->join(u' ')).toUtf8());
        return std::nullopt;
    }
    const QJsonObject answer{
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("first"), repositoryKey},
                     {QStringLiteral("second"), QJsonArray::fromStringList(*repositories)}}}};
    output(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PackageManager::update(QStringList indexDigests) {
    const std::optional<QStringList> repositories = configuredRepositories();
    if (!repositories || repositories->isEmpty())
        co_return QStringLiteral("no repository configured: run set-config ") + repositoryKey;
    auto loaded = SeenVersionsFile::load(stateDir() + QStringLiteral("/seen-versions.json"));
    if (const QString* error = std::get_if<QString>(&loaded))
        co_return *error;
    SeenVersionsFile& seen = std::get<SeenVersionsFile>(loaded);
    RepositoryTrust trust(trustedRepositoryKeys(), seen,
                          [] { return QDateTime::currentDateTimeUtc(); });

    QStringList tried;
    for (const QString& repository : *repositories) {
        if (const std::optional<QString> refusal = refusedAddress(repository))
            co_return refusal;
        const QString source = withTrailingSlash(repository);
        const QString indexUrl = source + indexFileName;
        const auto refuse = [&](const QString& reason) {
            tried.append(maskedUrl(repository) + QStringLiteral(" (") + reason + u')');
        };
        const std::optional<HttpClient> client = serverClientFor(indexUrl);
        // Named, not temporaries inside co_await: GCC 12 may destroy such a temporary twice.
        QCoro::Task<std::optional<QByteArray>> documentFetch = fetchDocument(indexUrl, client);
        const std::optional<QByteArray> document = co_await std::move(documentFetch);
        if (!document) {
            refuse(QStringLiteral("no package index"));
            continue;
        }
        QCoro::Task<std::optional<QByteArray>> signatureFetch = fetchSignature(indexUrl, client);
        const std::optional<QByteArray> signature = co_await std::move(signatureFetch);
        // Whoever configured a folder chose it; a repository over the network proves its
        // index with a signature.
        const RepositoryTrust::Verdict verdict =
            trust.check(*document, signature, !isFileUrl(repository));
        if (!verdict.accepted()) {
            refuse(refusalText(verdict));
            continue;
        }
        try {
            parsePackageIndex(*document);
        } catch (const JsonError&) {
            refuse(QStringLiteral("not a package index"));
            continue;
        }
        const QString digest = sha256HexOfData(*document);
        if (!indexDigests.isEmpty() && !indexDigests.contains(digest)) {
            refuse(pinMismatchText());
            continue;
        }
        if (!signature)
            warning(QStringLiteral("lumpkg: warning: the package index of %1 is not signed; the "
                                   "folder is used as it is")
                        .arg(maskedUrl(repository))
                        .toUtf8());

        // The signature goes first: a run cut short leaves an index and signature that do not
        // match, which install refuses, never an unchecked index that looks checked.
        const QString keptSignature = stateDir() + u'/' + indexFileName + signatureSuffix;
        QString error;
        const bool kept =
            QDir().mkpath(stateDir()) &&
            (signature ? writeAtomically(keptSignature, *signature, &error)
                       : (QFile::remove(keptSignature) || !QFileInfo::exists(keptSignature))) &&
            writeAtomically(stateDir() + u'/' + indexFileName, *document, &error) &&
            writeAtomically(stateDir() + QStringLiteral("/index-source"), source.toUtf8(), &error);
        if (!kept)
            co_return QStringLiteral("cannot keep the package index: ") +
                (error.isEmpty() ? stateDir() : error);
        trust.accept(verdict);
        if (!seen.save(&error))
            co_return QStringLiteral("cannot keep the seen index versions: ") + error;
        co_return std::nullopt;
    }
    co_return QStringLiteral("no repository answered with a trusted package index: ") +
        tried.join(QStringLiteral(", "));
}

std::optional<QString> PackageManager::keptIndexRefusal(const QByteArray& index,
                                                        const QString& source) {
    const QString path = stateDir() + u'/' + indexFileName + signatureSuffix;
    std::optional<QByteArray> signature;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        signature = readSmallFile(path, maxSignatureFileBytes).value_or(QByteArray());
    auto loaded = SeenVersionsFile::load(stateDir() + QStringLiteral("/seen-versions.json"));
    if (const QString* error = std::get_if<QString>(&loaded))
        return *error;
    // Checked again now: the index may have expired since update, a key may have been
    // withdrawn, and the kept copy may have been swapped for an older one.
    RepositoryTrust trust(trustedRepositoryKeys(), std::get<SeenVersionsFile>(loaded),
                          [] { return QDateTime::currentDateTimeUtc(); });
    const RepositoryTrust::Verdict verdict = trust.check(index, signature, !isFileUrl(source));
    const auto refused = [&](const QString& reason) {
        return QStringLiteral("the package index from %1 is no longer trusted (%2): run update")
            .arg(maskedUrl(source), reason);
    };
    if (!verdict.accepted())
        return refused(refusalText(verdict));
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PackageManager::install(QStringList arguments, bool json) {
    if (arguments.size() != 1)
        co_return QStringLiteral("install takes one package name");
    const std::optional<QByteArray> index =
        readSmallFile(stateDir() + u'/' + indexFileName, indexSizeLimit);
    const std::optional<QByteArray> indexSource =
        readSmallFile(stateDir() + QStringLiteral("/index-source"), 64 << 10);
    if (!index || !indexSource)
        co_return QStringLiteral("no package index: run update first");
    if (const std::optional<QString> refusal =
            keptIndexRefusal(*index, QString::fromUtf8(*indexSource)))
        co_return refusal;
    std::optional<PackageEntry> package;
    try {
        package = findPackage(parsePackageIndex(*index), arguments.first());
    } catch (const JsonError& error) {
        co_return QStringLiteral("the package index is damaged: ") +
            QString::fromUtf8(error.what());
    }
    if (!package)
        co_return QStringLiteral("package not found: ") + arguments.first();
    if (!QDir().mkpath(tempDir) || !QDir().mkpath(installDir))
        co_return QStringLiteral("cannot create folder ") + tempDir;
    const QString archiveName = QFileInfo(package->archive).fileName();
    const QString partial = tempDir + u'/' + archiveName + QStringLiteral(".partial");
    // Said before the transfer rather than as a failed download after it.
    if (const std::optional<qint64> room = freeBytesIn(tempDir);
        room && *room < package->size - QFileInfo(partial).size())
        co_return QStringLiteral("not enough space in %1 to download %2")
            .arg(tempDir, package->name);

    // The repository the index came from first, then the other configured ones.
    QStringList sources{QString::fromUtf8(*indexSource)};
    for (const QString& repository : configuredRepositories().value_or(QStringList()))
        if (!sources.contains(withTrailingSlash(repository)))
            sources.append(withTrailingSlash(repository));

    ProgressPrinter progress(output, json);
    progress.print(0);
    std::optional<QString> archive;
    for (const QString& repository : sources) {
        const QUrl source = QUrl(repository).resolved(QUrl(package->archive));
        if (refusedAddress(source.toString()))
            continue;
        // A resumed download continues bytes that may have come from another repository, one
        // that broke off on purpose: when the whole does not verify, this repository gets a
        // second try from the first byte.
        for (bool resumed = QFileInfo::exists(partial);; resumed = false) {
            DownloadOptions options;
            options.resume = true;
            // The index gives the archive's exact size: a longer body is not the package.
            options.maxBytes = package->size;
            options.progress = [&progress, size = package->size](qint64 received, qint64 total) {
                progress.bytes(received, total > 0 ? total : size);
                faultPoint();
            };
            archive = co_await downloadFile(archiveName, tempDir, source, std::move(options));
            if (!archive)
                break;
            // Nothing is unpacked before the archive is known to be the one the index names.
            if (QFileInfo(*archive).size() == package->size &&
                sha256HexOfFile(*archive) == package->sha256)
                break;
            QFile::remove(*archive);
            archive.reset();
            if (!resumed)
                break;
        }
        if (archive)
            break;
    }
    if (!archive)
        co_return QStringLiteral("no repository delivered a verified ") + archiveName;

    // Unpacked on the install folder's own file system, whatever the temporary folder's is.
    auto begun = Transaction::begin(installDir);
    if (const QString* error = std::get_if<QString>(&begun))
        co_return *error;
    Transaction& change = std::get<Transaction>(begun);
    ZipArchive zip;
    zip.onEntryWritten(faultPoint);
    const bool unpacked = zip.open(*archive) && zip.extractAll(change.stagingFolder());
    zip.close();
    if (!unpacked)
        co_return zip.failedForLackOfSpace()
            ? QStringLiteral("not enough space in %1 to install %2").arg(installDir, package->name)
            : QStringLiteral("cannot unpack ") + archiveName;

    InstalledPackage installed{package->name, package->version, {}};
    const QDir staging(change.stagingFolder());
    QDirIterator files(staging.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        installed.files.append({staging.relativeFilePath(path), QFileInfo(path).size(),
                                sha256HexOfFile(path).value_or(QString())});
        faultPoint();
    }
    InstalledRecord record = InstalledRecord::load(installDir).value_or(InstalledRecord{});
    // The files of the version installed now, so that those the new one drops go too.
    const InstalledPackage* previous = record.find(package->name);
    const QStringList replaced = previous ? previous->paths() : QStringList();
    record.replace(installed);
    if (const std::optional<QString> error = change.commit(replaced, record.toJson()))
        co_return error;
    QFile::remove(*archive);
    progress.print(100);
    co_return std::nullopt;
}

std::optional<QString> PackageManager::remove(const QStringList& arguments) {
    if (arguments.size() != 1)
        return QStringLiteral("remove takes one package name");
    std::optional<InstalledRecord> record = InstalledRecord::load(installDir);
    const InstalledPackage* package = record ? record->find(arguments.first()) : nullptr;
    if (!package)
        return QStringLiteral("package not installed: ") + arguments.first();
    const QStringList files = package->paths();
    record->remove(arguments.first());
    auto begun = Transaction::begin(installDir);
    if (const QString* error = std::get_if<QString>(&begun))
        return *error;
    return std::get<Transaction>(begun).commit(files, record->toJson());
}

std::optional<QString> PackageManager::list(bool json) {
    const std::optional<InstalledRecord> record = QFileInfo::exists(recordPath(installDir))
                                                      ? InstalledRecord::load(installDir)
                                                      : InstalledRecord{};
    if (!record)
        return QStringLiteral("the installed-files record is damaged: ") + recordPath(installDir);
    QJsonArray packages;
    for (const InstalledPackage& package : record->packages) {
        if (json)
            packages.append(QJsonObject{{QStringLiteral("name"), package.name},
                                        {QStringLiteral("version"), package.version},
                                        {QStringLiteral("files"), package.files.size()}});
        else
            output(QStringLiteral("%1 %2 (%3 files)")
                       .arg(package.name, package.version)
                       .arg(package.files.size())
                       .toUtf8());
    }
    if (json)
        output(QJsonDocument(QJsonObject{{QStringLiteral("data"), packages}})
                   .toJson(QJsonDocument::Compact));
    return std::nullopt;
}

std::optional<QString> PackageManager::check() {
    const std::optional<InstalledRecord> record = InstalledRecord::load(installDir);
    const bool intact = record && record->isIntact(installDir);
    output(intact ? "RepairMode: Regular" : "RepairMode: Full");
    return std::nullopt;
}

} // namespace lumo::lumpkg
