/*
 * Turns localized strings that carry link, bold and span markers into plain text or into label
 * rich text with at most one link, and builds the downloads address for a locale.
 */
#include "ui/page_text.h"

#include "core/locale.h"

#include <QRegularExpression>

namespace lumo::ui {

namespace {

const QString siteHost = QStringLiteral("www.velmora.example");

QString removeMarkup(QString text) {
    // Only the exact tags "<b>", "</b>", "<span>" and "</span>" and the "<<" and ">>" link markers
    // match; everything else in the text stays.
    static const QRegularExpression markup(QStringLiteral("<<|>>|</?b>|</?span>"));
    return text.remove(markup);
}

} // namespace

QString withoutMarkup(const QString& text) {
    return removeMarkup(text).trimmed();
}

QString linkedTextHtml(const QString& text, QRgb linkColor, const QUrl& target) {
    const qsizetype open = text.indexOf(QStringLiteral("<<"));
    // The closing marker is searched after the opening one. For "See <<terms>> here": open is 4,
    // close is 11, and the link text is mid(6, 5), which is "terms".
    const qsizetype close = open < 0 ? -1 : text.indexOf(QStringLiteral(">>"), open + 2);
    if (close < 0)
        return withoutMarkup(text).toHtmlEscaped();
    const QString link = text.mid(open + 2, close - open - 2);
    return removeMarkup(text.left(open)).toHtmlEscaped() +
           QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
               .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                    QColor::fromRgba(linkColor).name(), removeMarkup(link).toHtmlEscaped()) +
           removeMarkup(text.mid(close + 2)).toHtmlEscaped();
}

QUrl downloadsUrl(int locale) {
    // Takes the part of the locale name before the first underscore, so a name written "pt_BR"
    // gives "pt" in the path.
    const QString language = localeName(locale).section(QLatin1Char('_'), 0, 0);
    return QUrl(QStringLiteral("https://%1/ww/%2/downloads").arg(siteHost, language));
}

} // namespace lumo::ui
