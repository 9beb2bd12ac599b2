/*
 * Builds the privacy-policy pop-up's three states on the frame's panel: the document, a white
 * loading cover with an animation, and a "No Connection" panel with a Retry button. HTML reaches
 * the document either at once on the UI thread (renderPolicy) or in two steps, converted on a pool
 * thread (preparePolicy) and then swapped in (showPolicy). Both paths end in afterRendering, which
 * records whether any block came out, scrolls to the top, and then either hides the error panel or
 * rebuilds it. Each rebuild refills the error panel from scratch and keeps only the Retry button.
 * The panel's height follows its content, so an emptied panel covers nothing.
 */
#include "ui/policy_view.h"

#include "core/localized_strings.h"
#include "documents/html_rich_text.h"
#include "documents/link_markup.h"
#include "documents/text_document_sink.h"
#include "ui/style_builders.h"

#include <QCoroFuture>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumo::ui {

namespace {

constexpr int noConnectionPicture = 133;
constexpr int loadingPictureId = 192;
constexpr int loadingSize = 48;
constexpr int loadingTopMargin = 150;
constexpr int pictureSize = 120;
// The picture's top edge lies this far below the panel's top.
constexpr int pictureTop = 100;
constexpr int retryTopMargin = 23;
constexpr int sideMargin = 16;
constexpr int buttonMinimumWidth = 124;

const QString& text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

// Plain-text format keeps a translated string from being read as rich text. These are the centred,
// wrapping black lines of the error panel.
QLabel* makeLabel(QWidget* parent, const QString& value, qreal pixelSize) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setFont(uiFont(pixelSize));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgba(palette::black));
    label->setPalette(colours);
    return label;
}

// The palette's Window colour only paints with auto-fill on. Without it the loading cover would be
// transparent and the old document would show through it.
void fillWhite(QWidget* widget) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
}

// What a document takes over from the one it replaces.
struct DocumentLook {
    QFont font;
    QTextOption option;
    qreal margin = 0;
    QString styleSheet;
    bool designMetrics = false;
    qreal indentWidth = 0;

    // The look is copied on the UI thread and passed by value, so the pool thread never reads the
    // live document. Without it, the new document that replaces the browser's would lose the
    // frame's font, margin and the justified, wrapping text option that PopupFrame sets.
    explicit DocumentLook(const QTextDocument& document)
        : font(document.defaultFont())
        , option(document.defaultTextOption())
        , margin(document.documentMargin())
        , styleSheet(document.defaultStyleSheet())
        , designMetrics(document.useDesignMetrics())
        , indentWidth(document.indentWidth()) {}

    void applyTo(QTextDocument& document) const {
        document.setDefaultFont(font);
        document.setDefaultTextOption(option);
        document.setDocumentMargin(margin);
        document.setDefaultStyleSheet(styleSheet);
        document.setUseDesignMetrics(designMetrics);
        document.setIndentWidth(indentWidth);
    }
};

// The document is built on the pool thread and pushed to the UI thread before the lambda returns,
// because a QObject can only be moved away from its own thread. It travels as a raw pointer inside
// the future and is owned again by a unique_ptr once the coroutine resumes.
QCoro::Task<PreparedPolicy> prepareOnPool(QString html, DocumentLook look, int localeIndex,
                                          QThread* uiThread) {
    QFuture<std::pair<QTextDocument*, int>> converting =
        QtConcurrent::run([html = std::move(html), look, localeIndex, uiThread] {
            auto document = std::make_unique<QTextDocument>();
            look.applyTo(*document);
            TextDocumentSink sink(*document, PopupFrame::documentLineHeight);
            renderHtml(sink, html, localeIndex);
            document->moveToThread(uiThread);
            return std::pair{document.release(), sink.blockCount()};
        });
    const auto [document, blockCount] = co_await converting;
    co_return PreparedPolicy(std::unique_ptr<QTextDocument>(document), blockCount);
}

// The pop-up's name: the words of the agreement note's privacy-policy link, which every
// language has.
QString privacyPolicyTitle() {
    // Counts the link pieces of the agreement sentence and returns the text of the second one. For
    // a sentence whose links are "Terms" and "Privacy Policy", the result is "Privacy Policy".
    // With fewer than two links the name is empty.
    int links = 0;
    for (const TextPiece& piece : parseLinkedText(text(TextId::agreementSentence), 3))
        if (piece.kind == PieceKind::link && ++links == 2)
            return piece.text;
    return {};
}

} // namespace

// These are defined here rather than in the header, which only declares QTextDocument; the
// unique_ptr member needs the complete type to be destroyed.
PreparedPolicy::PreparedPolicy() = default;
PreparedPolicy::PreparedPolicy(std::unique_ptr<QTextDocument> document, int blockCount)
    : document(std::move(document))
    , blockCount(blockCount) {}
PreparedPolicy::PreparedPolicy(PreparedPolicy&&) noexcept = default;
PreparedPolicy& PreparedPolicy::operator=(PreparedPolicy&&) noexcept = default;
PreparedPolicy::~PreparedPolicy() = default;

PolicyView::PolicyView(QWidget* host, bool hasCachedPolicy, const QString& title)
    : PopupFrame(host, title) {
    setObjectName(u"policyView"_s);
    panel()->setObjectName(u"policyPanel"_s);
    documentText()->setObjectName(u"policyDocument"_s);
    // The accessible title is worked out again on every opening, so a change of UI language since
    // construction is picked up.
    connect(this, &PopupFrame::aboutToOpen, this,
            [this] { setAccessibleTitle(privacyPolicyTitle()); });

    // Below the title row, over the whole document area: a stale document must not show
    // through while the next one loads.
    const int top = documentText()->geometry().top();
    loading = new QWidget(panel());
    loading->setObjectName(u"policyLoadingPanel"_s);
    fillWhite(loading);
    // QRect::bottom is inclusive, hence the +1. With the frame's document at top 48 and bottom
    // 407, the cover is 360 pixels tall.
    loading->setGeometry(0, top, panel()->width(), documentText()->geometry().bottom() + 1 - top);
    loadingPicture = new QLabel(loading);
    loadingPicture->setObjectName(u"policyLoadingImage"_s);
    // Centred across the panel: with a width of 400, x = (400 - 48) / 2 = 176.
    loadingPicture->setGeometry((loading->width() - loadingSize) / 2, loadingTopMargin, loadingSize,
                                loadingSize);
    // Hidden until showLoading. The movie is only started there and stopped in hideLoading.
    animation = new QMovie(picturePath(loadingPictureId), QByteArray(), this);
    animation->setScaledSize(QSize(loadingSize, loadingSize));
    animation->setCacheMode(QMovie::CacheAll);
    loadingPicture->setMovie(animation);
    loading->hide();

    // No geometry is set here; placeErrorPanel sizes the panel after each clear or build.
    error = new QWidget(panel());
    error->setObjectName(u"policyErrorPanel"_s);
    auto* layout = new QVBoxLayout(error);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The button is created once and survives every rebuild: clearErrorPanel detaches it from the
    // layout but never deletes it.
    retry = makeButton(u"Retry"_s, true, error);
    retry->setObjectName(u"policyRetryButton"_s);
    retry->setFocusPolicy(Qt::StrongFocus);
    // Grey at rest; the primary look's pointer and pressed colours stay.
    retry->setStyleSheet(u"QPushButton[lumoStyle=\"primary\"] { background-color: #C0C0C0; }"_s);
    connect(retry, &QPushButton::clicked, this, &PolicyView::retryClicked);

    // clearErrorPanel leaves an empty layout, so placeErrorPanel gives the panel a height of 0.
    if (hasCachedPolicy)
        clearErrorPanel();
    else
        buildErrorPanel();
}

PolicyView::~PolicyView() = default;

// Raising puts the cover above the document. The error panel is hidden so a Retry press never
// shows both panels at once.
void PolicyView::showLoading() {
    loading->show();
    loading->raise();
    animation->start();
    error->hide();
}

// Only the cover is affected. Whether the document or the error panel shows next is left to the
// caller.
void PolicyView::hideLoading() {
    loading->hide();
    animation->stop();
}

// Renders synchronously into the browser's own document, so its look is kept as it is. The sink's
// block count decides success.
bool PolicyView::renderPolicy(const QString& html) {
    TextDocumentSink sink(*documentText()->document(), documentLineHeight);
    renderHtml(sink, html, LocalizedStrings::instance().locale());
    return afterRendering(sink.blockCount() > 0);
}

QCoro::Task<PreparedPolicy> PolicyView::preparePolicy(QString html) const {
    // The UI language is read here, on the UI thread; the pool thread gets it as a value.
    return prepareOnPool(std::move(html), DocumentLook(*documentText()->document()),
                         LocalizedStrings::instance().locale(), thread());
}

bool PolicyView::showPolicy(PreparedPolicy prepared) {
    QTextBrowser* browser = documentText();
    // With nothing to show, the visible document is cleared so the previous policy does not linger
    // under the error panel.
    if (!prepared.document || prepared.blockCount == 0) {
        browser->document()->clear();
        return afterRendering(false);
    }
    // The browser's first document belongs to its text control, which deletes it when it is
    // replaced; later ones belong to the browser.
    QTextDocument* previous = browser->document();
    // The parent test tells the two owners apart. Deleting only after setDocument means the
    // browser never points at a freed document, and a first document is left to its text control
    // to avoid a double delete.
    const bool ownPrevious = previous->parent() == browser;
    QTextDocument* document = prepared.document.release();
    document->setParent(browser);
    browser->setDocument(document);
    if (ownPrevious)
        delete previous;
    return afterRendering(true);
}

// The scroll bar is reset in both cases, so a new policy starts at its beginning. The result is
// the same flag that was passed in.
bool PolicyView::afterRendering(bool hasBlocks) {
    documentShown = hasBlocks;
    documentText()->verticalScrollBar()->setValue(0);
    if (documentShown) {
        error->hide();
        return true;
    }
    buildErrorPanel();
    return false;
}

void PolicyView::clearErrorPanel() {
    QLayout* layout = error->layout();
    // takeAt(0) is called until the layout is empty. Spacer items have no widget and only the item
    // itself is deleted; the Retry button is detached, then hidden below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != retry)
            delete widget;
        delete item;
    }
    retry->hide();
    placeErrorPanel();
}

void PolicyView::buildErrorPanel() {
    clearErrorPanel();
    auto* layout = static_cast<QVBoxLayout*>(error->layout());
    const int top = documentText()->geometry().top();

    auto* picture = new QLabel(error);
    picture->setObjectName(u"policyNoConnectionImage"_s);
    picture->setFixedSize(pictureSize, pictureSize);
    showPictureWhenLoaded(picture, noConnectionPicture, picture->size());
    // The error panel's top is the document's top (48), so a spacing of 100 - 48 = 52 puts the
    // picture's top edge 100 pixels below the panel's top.
    layout->addSpacing(pictureTop - top);
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    QLabel* title = makeLabel(error, text(TextId::noConnection), 12);
    title->setObjectName(u"policyNoConnectionText"_s);
    // A line of 24 pixels below 24 pixels of padding.
    title->setContentsMargins(0, 24, 0, 0);
    title->setMinimumHeight(48);
    layout->addWidget(title);
    QLabel* failed = makeLabel(error, text(TextId::connectFailed), 10);
    failed->setObjectName(u"policyConnectFailedText"_s);
    layout->addWidget(failed);
    QLabel* hint = makeLabel(error, text(TextId::checkConnection), 10);
    hint->setObjectName(u"policyCheckConnectionText"_s);
    layout->addWidget(hint);

    retry->setText(text(TextId::retry));
    retry->setAccessibleName(retry->text());
    // Polishing first applies the style sheet's font, so fontMetrics measures the text as it will
    // be drawn.
    retry->ensurePolished();
    // A 60-pixel text gives 84, so the button stays at 124; only texts wider than 100 pixels widen
    // it.
    retry->setFixedWidth(
        std::max(buttonMinimumWidth, retry->fontMetrics().horizontalAdvance(retry->text()) + 24));
    layout->addSpacing(retryTopMargin);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    retry->show();

    error->show();
    error->raise();
    // Placed after filling, so the height is that of the new content.
    placeErrorPanel();
}

void PolicyView::placeErrorPanel() {
    // Below the title row, so the close button stays reachable, and no taller than its
    // content, so an empty panel covers nothing.
    QLayout* layout = error->layout();
    // 400 - 2 * 16 = 368 pixels. Word-wrapped labels make the height depend on this width, hence
    // totalHeightForWidth when the layout reports it.
    const int width = panel()->width() - 2 * sideMargin;
    const int height = layout->count() == 0          ? 0
                       : layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                     : layout->totalSizeHint().height();
    error->setGeometry(sideMargin, documentText()->geometry().top(), width, height);
    // Applies the new geometry to the children at once instead of waiting for the next layout
    // pass.
    layout->activate();
}

} // namespace lumo::ui
