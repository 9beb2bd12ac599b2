/*
 * Turns the process arguments into CommandLineOptions in two passes. parseCommandLine matches each
 * argument against five option forms and records what it accepts; finishRepositoryOptions later
 * rewrites the kept repositories to their normalised URLs. While parsing, a repository URL is
 * normalised only to decide whether to keep it, so the list holds the raw text until the second
 * call. Quiet mode is shown by installOptions being present, filled either from a JSON file or
 * from the defaults.
 */
#include "core/command_line_options.h"

#include "core/logger.h"
#include "core/repository_url.h"

#include <QDir>

namespace lumo {

namespace {

const QString versionPrefix = QStringLiteral("--version=");
const QString repoPrefix = QStringLiteral("--repo=");
const QString noDefaultRepoOption = QStringLiteral("--no-default-repo");
const QString quietParamsPrefix = QStringLiteral("--quiet-params=");
const QString quietPrefix = QStringLiteral("--quiet");

// A version is usable when it holds at least one character of a version or folder name.
bool containsVersionCharacter(const QString& value) {
    // Any single allowed character is enough: "\"\"" has none and is rejected, while "\"1.2\""
    // passes here and is stored as 1.2 once its quotes are removed.
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
            u == u'/' || u == u'.' || u == u'_' || u == u'-')
            return true;
    }
    return false;
}

QString withoutDoubleQuotes(QString text) {
    text.remove(u'"');
    return text;
}

void applyVersion(CommandLineOptions& options, const QString& value) {
    if (!containsVersionCharacter(value)) {
        logInfo("Version is invalid");
        return;
    }
    // Quotes are dropped anywhere in the value, not only at its ends, and a later --version=
    // replaces an earlier one.
    options.requestedVersion = withoutDoubleQuotes(value);
    logInfo("Version argument is provided: {}", options.requestedVersion);
}

void applyRepository(CommandLineOptions& options, const QString& value) {
    const std::optional<QString> normalized = normalizeRepositoryUrl(value);
    if (!normalized) {
        logInfo("Repo URL is invalid");
        return;
    }
    logDebug("Parsed urls: {}", maskedUrl(*normalized));
    // The raw value is appended, not the normalised one; finishRepositoryOptions normalises it
    // again and replaces it.
    options.repositories.append(value);
}

void applyQuietParams(CommandLineOptions& options, const QString& value) {
    QString path = withoutDoubleQuotes(value);
    // A relative path is resolved against the current working directory at parse time, so the
    // stored path stays valid if the directory changes later.
    if (!QDir::isAbsolutePath(path))
        path = QDir::current().absoluteFilePath(path);
    options.quietParamsPath = path;
    // The load result replaces whatever was there. A --quiet seen earlier loses its defaults to
    // this file, and a file that fails to load leaves installOptions empty.
    options.installOptions = loadInstallOptions(path);
    if (const auto& loaded = options.installOptions)
        logInfo("Initial Installer to use params from JSON file: share usage data: {0}, desktop "
                "shortcut: {1}, start menu shortcut: {2}, language: {3}, install directory: {4}",
                loaded->shareUsageData, loaded->desktopShortcut, loaded->startMenuShortcut,
                loaded->language, loaded->installDirectory);
}

void applyQuiet(CommandLineOptions& options) {
    // Does nothing if a parameters file already filled the options, so "--quiet-params=a.json
    // --quiet" keeps the file's values.
    if (options.installOptions)
        return;
    options.installOptions = defaultInstallOptions();
    logInfo("Initial Installer quiet mode enabled with default params");
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList& arguments) {
    CommandLineOptions options;
    // Every argument meets every rule in turn; at most one of them matches.
    for (const QString& argument : arguments) {
        if (argument.startsWith(versionPrefix))
            applyVersion(options, argument.mid(versionPrefix.size()));
        if (argument.startsWith(repoPrefix))
            applyRepository(options, argument.mid(repoPrefix.size()));
        if (argument == noDefaultRepoOption)
            options.noDefaultRepo = true;
        if (argument.startsWith(quietParamsPrefix))
            applyQuietParams(options, argument.mid(quietParamsPrefix.size()));
        // The exclusion is needed because "--quiet-params=..." also starts with "--quiet". Any
        // other argument beginning with "--quiet" enables quiet mode.
        if (argument.startsWith(quietPrefix) && !argument.startsWith(quietParamsPrefix))
            applyQuiet(options);
    }
    return options;
}

bool finishRepositoryOptions(CommandLineOptions& options) {
    // This checks the list after parsing, so a --no-default-repo whose --repo= values were all
    // rejected is also reset.
    if (options.noDefaultRepo && options.repositories.isEmpty()) {
        logWarning("\"no-default-repo\" ignored. No repos provided.");
        options.noDefaultRepo = false;
    }
    for (QString& repository : options.repositories) {
        const std::optional<QString> normalized = normalizeRepositoryUrl(repository);
        // This stops at the first failure. Repositories before it are already replaced by their
        // normalised form, and those after it are left untouched.
        if (!normalized) {
            logWarning("Invalid path: {}", maskedUrl(repository));
            return false;
        }
        repository = *normalized;
    }
    return true;
}

} // namespace lumo
