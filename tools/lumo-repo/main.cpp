// lumo-repo: builds the repository folders the initial installer and lumpkg read.

#include "core/logger.h"
#include "core/signature.h"
#include "tools/lumo-repo/installer_stamp.h"
#include "tools/lumo-repo/repository_builder.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Exit statuses: 2 for a bad command line, 1 when a build, stamp or key generation fails, and 0 on
// success.
constexpr int usageError = 2;
constexpr int buildError = 1;

const char usage[] =
    R"(Usage:
  lumo-repo build REPO [--bootstrap DIR] [--package NAME:VERSION:DIR]... [--windows]
                       [--key BASE.key [--expires-in DAYS]]
  lumo-repo sample REPO
  lumo-repo stamp INSTALLER OUT [--mpid ID] [--timestamp TIME]
  lumo-repo keygen BASE
  lumo-repo --help

build   Creates or updates the repository folder REPO:
          lumo_initial_installer.json     the metadata document ("linux" section)
          bootstrap/lumpkg.zip, .sha2     the files of DIR, and the archive's SHA-256
          packages/NAME-VERSION.zip       the files of each package's DIR
          packages/index.json             every package with version, size and SHA-256
        --bootstrap may be left out when REPO is an existing repository. A package of
        the same name as one already listed replaces it. --windows also writes the
        "windows" section; an existing one is kept.
        --key signs the repository with that secret key (see keygen): the metadata
        (format 1.1.0) then names the size and SHA-256 of the bootstrap archive and
        of the index, both documents carry a version one above the previous and an
        expiry DAYS ahead (default 30), and each gets a ".minisig" signature file.
        Without --key the repository is unsigned, as format 1.0.0.
sample  Builds REPO from the lumpkg and lumo-installer programs beside lumo-repo,
        the latter as package lumo-installer 1.0.0, signed with the key REPO.key
        (made with REPO.pub when missing).
stamp   Writes OUT, a copy of INSTALLER with the payload a download server appends:
        the installer id ID and the download time TIME, a UTC time such as
        2024-05-01T10:00:00Z. Either option may be left out; the payload then
        lacks that value.
keygen  Makes a signing key pair: BASE.key, the secret key (unencrypted, readable
        by its owner only), and BASE.pub, the public key, both in minisign's
        formats. Existing files are never overwritten. Prints the key id and the
        public key line.
)";

// Line breaks become the two characters backslash-n or backslash-r. A path holding a newline is
// therefore still printed on a single line.
void printLine(std::FILE* stream, const QString& text) {
    // One line, whatever a path or a library message holds.
    QByteArray line = text.toUtf8();
    line.replace('\n', "\\n").replace('\r', "\\r");
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
}

int failure(int code, const QString& message) {
    printLine(stderr, u"lumo-repo: "_s + message);
    return code;
}

// Options may come in any order, and the first non-option is the repository. --bootstrap may
// appear once, --package may repeat, and a later --key replaces an earlier one. Checks that need
// the whole command line run after the loop.
int runBuild(const QStringList& arguments) {
    lumo::RepositoryRequest request;
    bool bootstrapGiven = false;
    bool expiryGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option's value never starts with "--": that is the next option, the value is missing.
        const auto value = [&]() -> std::optional<QString> {
            // The next argument is consumed only when it is non-empty and does not start with
            // "--". "--key --windows" thus reports a missing key, and --windows is still read as
            // an option.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() ||
                arguments[i + 1].startsWith(u"--"))
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == u"--bootstrap") {
            const std::optional<QString> folder = value();
            if (!folder)
                return failure(usageError, u"--bootstrap needs a folder"_s);
            if (bootstrapGiven)
                return failure(usageError, u"--bootstrap is given twice"_s);
            bootstrapGiven = true;
            request.bootstrapFolder = *folder;
        } else if (argument == u"--package") {
            const std::optional<QString> text = value();
            if (!text)
                return failure(usageError, u"--package needs NAME:VERSION:DIR"_s);
            QString error;
            const std::optional<lumo::PackageSource> package =
                lumo::parsePackageSource(*text, &error);
            if (!package)
                return failure(usageError, error);
            request.packages.append(*package);
        } else if (argument == u"--windows") {
            request.windows = true;
        } else if (argument == u"--key") {
            const std::optional<QString> key = value();
            if (!key)
                return failure(usageError, u"--key needs a secret key file"_s);
            request.signingKey = *key;
        } else if (argument == u"--expires-in") {
            const std::optional<QString> days = value();
            // A missing value leaves ok false, so it fails the same range check as "0" or "4000".
            bool ok = false;
            const int count = days ? days->toInt(&ok) : 0;
            if (!ok || count < 1 || count > 3650)
                return failure(usageError, u"--expires-in needs a number of days from 1 to 3650"_s);
            request.expiresInDays = count;
            expiryGiven = true;
        } else if (argument.startsWith(u'-')) {
            return failure(usageError, u"unknown option %1 (see lumo-repo --help)"_s.arg(argument));
        } else if (request.repository.isEmpty()) {
            request.repository = argument;
        } else {
            return failure(usageError,
                           u"unexpected argument %1 (see lumo-repo --help)"_s.arg(argument));
        }
    }
    if (request.repository.isEmpty())
        return failure(usageError, u"build needs a repository folder (see lumo-repo --help)"_s);
    // Checked only after the loop, because --key may come after --expires-in.
    if (expiryGiven && request.signingKey.isEmpty())
        return failure(usageError, u"--expires-in needs --key: only a signed repository expires"_s);
    if (!bootstrapGiven && request.packages.isEmpty())
        return failure(usageError, u"build needs --bootstrap DIR or --package NAME:VERSION:DIR"_s);
    QString error;
    if (!lumo::buildRepository(request, &error))
        return failure(buildError, error);
    return 0;
}

// The two programs are looked up in the folder of this executable.
int runSample(const QStringList& arguments) {
    if (arguments.size() != 1 || arguments.first().isEmpty() || arguments.first().startsWith(u'-'))
        return failure(usageError, u"sample needs exactly one repository folder"_s);
    QString error;
    if (!lumo::buildSampleRepository(arguments.first(), QCoreApplication::applicationDirPath(),
                                     &error))
        return failure(buildError, error);
    return 0;
}

// Unlike build, the option value is taken whatever it holds. "--mpid --timestamp" sets the id to
// "--timestamp" and leaves no timestamp.
int runStamp(const QStringList& arguments) {
    lumo::StampRequest request;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--mpid" || argument == u"--timestamp") {
            std::optional<QString>& target =
                argument == u"--mpid" ? request.installerId : request.downloadTimestamp;
            if (i + 1 >= arguments.size())
                return failure(usageError, u"%1 needs a value"_s.arg(argument));
            if (target)
                return failure(usageError, u"%1 is given twice"_s.arg(argument));
            target = arguments[++i];
        } else if (argument.startsWith(u'-')) {
            return failure(usageError, u"unknown option %1 (see lumo-repo --help)"_s.arg(argument));
        } else {
            files.append(argument);
        }
    }
    // Exactly two positional arguments, both non-empty: the installer first, then the output.
    if (files.size() != 2 || files[0].isEmpty() || files[1].isEmpty())
        return failure(usageError, u"stamp needs an installer and an output file"_s);
    request.installer = files[0];
    request.output = files[1];
    QString error;
    if (!lumo::stampInstaller(request, &error))
        return failure(buildError, error);
    return 0;
}

// Generates the key first and writes both files only if that succeeded. On success it prints the
// key id and the public key line to standard output.
int runKeygen(const QStringList& arguments) {
    if (arguments.size() != 1 || arguments.first().isEmpty() || arguments.first().startsWith(u'-'))
        return failure(usageError,
                       u"keygen needs exactly one base name for BASE.key and BASE.pub"_s);
    const QString base = arguments.first();
    QString error;
    const std::optional<lumo::SecretKey> key = lumo::generateSecretKey(&error);
    if (!key || !lumo::writeKeyPair(*key, base + u".key"_s, base + u".pub"_s, &error))
        return failure(buildError, error);
    printLine(stdout, u"Key id: "_s + lumo::keyIdText(key->publicKey.id));
    printLine(stdout, u"Public key: "_s + QString::fromLatin1(lumo::publicKeyLine(key->publicKey)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything else: a repository tool has no business in the installer's log folder.
    lumo::Logger::setInstanceFile(QString());
    lumo::Logger::instance().setLevel(4);
    QCoreApplication application(argc, argv);

    // Taken from the raw argv, each argument decoded with the local 8-bit encoding.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.isEmpty())
        return failure(usageError, u"no command given (see lumo-repo --help)"_s);
    const QString command = arguments.takeFirst();
    // Help is recognised only in the command position; after a command it is an unknown option.
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == u"build")
        return runBuild(arguments);
    if (command == u"sample")
        return runSample(arguments);
    if (command == u"stamp")
        return runStamp(arguments);
    if (command == u"keygen")
        return runKeygen(arguments);
    return failure(usageError, u"unknown command %1 (see lumo-repo --help)"_s.arg(command));
}
