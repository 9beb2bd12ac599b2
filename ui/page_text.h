#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

namespace lumo::ui {

// The text with its link, bold and span markers taken out, for places that show no links.
QString withoutMarkup(const QString& text);

// Rich text for a label: the first "<<...>>" of `text` becomes a link to `target` in
// `linkColor`, everything else stays plain (escaped). A text without markers has no link.
QString linkedTextHtml(const QString& text, QRgb linkColor, const QUrl& target);

// The vendor's downloads page for a UI locale index (0..12).
QUrl downloadsUrl(int locale);

} // namespace lumo::ui
