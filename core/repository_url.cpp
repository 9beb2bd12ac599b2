#include "core/repository_url.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace lumo {

namespace {

const QString slash = QStringLiteral("/");

// "name:" at the start, as RFC 3986 spells a scheme; such a text is never taken for a path.
bool startsWithSchemeName(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}

QString fileUrlForFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    // Encoded, so that blanks, '#', '%' and non-ASCII names survive as path characters.
    return withTrailingSlash(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded));
}

} // namespace

QString withTrailingSlash(QString text) {
    if (!text.endsWith(slash))
        text += slash;
    return text;
}

QString urlScheme(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        return {};
    return parsed.scheme().toLower();
}

bool isHttpsUrl(const QString& url) {
    return urlScheme(url) == u"https";
}

bool isHttpUrl(const QString& url) {
    return urlScheme(url) == u"http";
}

bool isFileUrl(const QString& url) {
    return urlScheme(url) == u"file";
}

std::optional<QString> normalizeRepositoryUrl(QString text) {
    text.replace(u'\\', u'/');
    if (text.isEmpty())
        return std::nullopt;
    text = withTrailingSlash(text);

    if (isHttpsUrl(text) || isHttpUrl(text)) {
        // "https:///x/" parses, but names no server to fetch from.
        if (QUrl(text, QUrl::StrictMode).host().isEmpty())
            return std::nullopt;
        return text;
    }
    if (startsWithSchemeName(text)) {
        // Only file:/// URLs are kept as given; another scheme (ftp:, file://host/) must not
        // turn into a folder path named after it.
        if (text.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive) && isFileUrl(text))
            return text;
        return std::nullopt;
    }
    const QString url = fileUrlForFolder(text);
    if (!isFileUrl(url))
        return std::nullopt;
    return url;
}

QString maskedUrl(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("<unparsable URL>");

    QString masked;
    if (!parsed.scheme().isEmpty())
        masked += parsed.scheme() + QStringLiteral("://");
    if (!parsed.password().isEmpty())
        masked += QStringLiteral("****:****@");
    else if (!parsed.userName().isEmpty())
        masked += QStringLiteral("****@");
    const QString host = parsed.host(QUrl::FullyEncoded);
    masked += host.contains(u':') ? u'[' + host + u']' : host;
    masked += parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        masked += u'?' + parsed.query(QUrl::FullyEncoded);
    if (parsed.hasFragment())
        masked += u'#' + parsed.fragment(QUrl::FullyEncoded);
    return masked;
}

QString maskUrlsInText(const QString& text) {
    // Whatever looks like an address with a scheme, up to a blank or a quote.
    static const QRegularExpression address(
        QStringLiteral(R"([A-Za-z][A-Za-z0-9+.-]*://[^\s"']+)"));
    QString masked;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = address.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        masked += QStringView(text).sliced(copied, match.capturedStart() - copied);
        masked += maskedUrl(match.captured());
        copied = match.capturedEnd();
    }
    masked += QStringView(text).sliced(copied);
    return masked;
}

QStringList buildRepositoryList(const QStringList& repositories, const QString& requestedVersion,
                                bool noDefaultRepo, const QString& defaultRepository) {
    QStringList list = repositories;
    if (noDefaultRepo)
        return list;

    QString url = withTrailingSlash(defaultRepository);
    if (!requestedVersion.isEmpty()) {
        // Drop the last path segment ("modules/") and name the version folder beside it.
        const qsizetype lastSlash = url.lastIndexOf(u'/');
        const qsizetype previousSlash = lastSlash > 0 ? url.lastIndexOf(u'/', lastSlash - 1) : -1;
        if (previousSlash >= 0)
            url.truncate(previousSlash + 1);
        url += QStringLiteral("versions/") + requestedVersion + slash;
    }
    list.append(url);
    return list;
}

} // namespace lumo
