#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumo {

// The vendor's default package repository (no trailing slash; the list adds one).
inline const QString defaultRepositoryUrl =
    QStringLiteral("https://packages.velmora.example/software/LUM_V5/public/modules");

// The URL with one "/" at its end.
QString withTrailingSlash(QString url);

// The lower-case scheme of an absolute URL; empty for a relative or unparsable text.
QString urlScheme(const QString& url);
bool isHttpsUrl(const QString& url);
bool isHttpUrl(const QString& url);
bool isFileUrl(const QString& url);

// Turns a "--repo=" value into a repository URL ending with "/": http and https URLs are kept,
// file:/// URLs are kept, and a folder path (absolute, or relative to the current folder)
// becomes a file:/// URL. Anything else gives nothing.
std::optional<QString> normalizeRepositoryUrl(QString text);

// The URL as it may appear in the log: credentials replaced by asterisks, port left out.
QString maskedUrl(const QString& url);

// The text with every address in it (scheme "://" up to a blank or a quote) in its masked form,
// for log lines that quote a command line or a program's output.
QString maskUrlsInText(const QString& text);

// The command-line repositories in order, then the default repository (or its folder for the
// requested version) unless noDefaultRepo is set.
QStringList buildRepositoryList(const QStringList& repositories, const QString& requestedVersion,
                                bool noDefaultRepo,
                                const QString& defaultRepository = defaultRepositoryUrl);

} // namespace lumo
