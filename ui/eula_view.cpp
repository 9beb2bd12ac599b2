#include "ui/eula_view.h"

#include "core/localized_strings.h"
#include "documents/html_rich_text.h"
#include "documents/text_document_sink.h"
#include "resources/resources_init.h"
#include "ui/glyphs.h"

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>

namespace lumo::ui {

EulaView::EulaView(QWidget* host)
    : PopupFrame(host) {
    setObjectName(QStringLiteral("eulaView"));
    panel()->setObjectName(QStringLiteral("eulaPanel"));
    documentText()->setObjectName(QStringLiteral("eulaDocument"));
    // Named in the language of the moment it is opened in; the document itself is English.
    connect(this, &PopupFrame::aboutToOpen, this,
            [this] { setAccessibleTitle(LocalizedStrings::instance().text(TextId::eulaTitle)); });
}

QString licenceDocument() {
    initResources();
    QFile file(QStringLiteral(":/documents/251-eula.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool showEulaDocument(EulaView& view) {
    const QString html = licenceDocument();
    if (html.isEmpty())
        return false;
    QTextBrowser* browser = view.documentText();
    TextDocumentSink sink(*browser->document(), PopupFrame::documentLineHeight);
    const bool rendered =
        renderHtml(sink, html, LocalizedStrings::instance().locale()) && sink.blockCount() > 0;
    // The reader starts at the title, not where the rendering left the cursor.
    browser->moveCursor(QTextCursor::Start);
    browser->verticalScrollBar()->setValue(0);
    return rendered;
}

} // namespace lumo::ui
