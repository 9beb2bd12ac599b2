/*
 * Draws a paragraph of text pieces, some of them links, through a QTextDocument and lets the mouse
 * and keyboard activate each link. rebuild turns the pieces into formatted text and tags each link
 * with its index as its anchor, so hit tests map back to that index. A link opens its target URL,
 * if it has one, and emits linkActivated. The MainWindow part creates the agreement note, routes
 * activations of the licence and policy links, and looks up the terms link's target
 * asynchronously, using revision to drop lookups whose text has since been rebuilt.
 */
#include "ui/agreement_note.h"

#include "core/logger.h"
#include "documents/site_address.h"
#include "repository/uri_check.h"
#include "ui/accessibility.h"
#include "ui/eula_view.h"
#include "ui/focus_visibility.h"
#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/style_builders.h"
#include "ui/window_elements.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace lumo::ui {

namespace {

constexpr int boldWeight = 700;
constexpr int semiBoldWeight = 600;

// The note's links, in the order of the text.
enum NoteLink : int { eulaLink = 0, policyLink = 1, termsLink = 2, noteLinkCount = 3 };

} // namespace

// Each Link spans document positions start to end. end is filled in only after its text is
// inserted. rebuild clears unwrapped and heights whenever the document is recreated.
struct LinkedTextBlock::Private {
    struct Link {
        int start = 0;
        int end = 0;
        QUrl target;
    };

    TextPieces pieces;
    QRgb linkColour = noteLinkColor;
    QTextDocument document;
    std::vector<Link> links;
    QRgb textColour = palette::grayText;
    qreal lineHeight = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    // An index into links, or -1 for none. setPieces resets it to the first link.
    int focusedLink = -1;
    int pressedLink = -1;
    // Raised only by setPieces, so asynchronous work can tell whether the links it started with
    // are still the current ones.
    quint64 revision = 0;
    // Laying the text out is the costly part of measuring it, and a layout pass asks for the
    // same measures many times: they are kept until the text or its look changes.
    std::optional<QSize> unwrapped;
    // heightForWidth results keyed by the width they were measured at.
    std::map<int, int> heights;

    bool hasLink(int index) const { return index >= 0 && index < int(links.size()); }

    // Setting the text width forces a new layout, so it is set only when it changes; -1 lays the
    // text out on a single unwrapped line.
    void layoutFor(qreal width) {
        if (document.textWidth() != width)
            document.setTextWidth(width);
    }

    // Each link's anchor href is its index in links as decimal text, taken before push_back. For
    // pieces plain, link, plain, link the anchors are "0" and "1", which linkAt turns back into
    // indices.
    void rebuild(const QFont& font) {
        unwrapped.reset();
        heights.clear();
        document.clear();
        document.setDocumentMargin(0);
        document.setDefaultFont(font);
        QTextOption option;
        option.setAlignment(alignment);
        option.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(option);
        links.clear();

        QTextCursor cursor(&document);
        QTextBlockFormat blockFormat;
        if (lineHeight > 0)
            blockFormat.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(blockFormat);
        for (const TextPiece& piece : pieces) {
            QTextCharFormat format;
            switch (piece.kind) {
            case PieceKind::plain:
                break;
            case PieceKind::bold:
                format.setFontWeight(boldWeight);
                break;
            case PieceKind::span:
                format.setForeground(QColor::fromRgba(spanTextColor));
                break;
            case PieceKind::link:
                format.setFontWeight(semiBoldWeight);
                format.setForeground(QColor::fromRgba(linkColour));
                format.setFontUnderline(false);
                format.setAnchor(true);
                format.setAnchorHref(QString::number(links.size()));
                links.push_back({cursor.position(), 0, {}});
                break;
            }
            cursor.insertText(piece.text, format);
            if (piece.kind == PieceKind::link)
                links.back().end = cursor.position();
        }
        // Leaves the document unwrapped; each measuring or drawing call sets the width it needs
        // through layoutFor.
        document.setTextWidth(-1);
    }
};

LinkedTextBlock::LinkedTextBlock(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>()) {
    installAccessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    d->rebuild(font());
    connect(&FocusVisibility::instance(), &FocusVisibility::changed, this, [this] {
        if (hasFocus())
            update();
    });
}

LinkedTextBlock::~LinkedTextBlock() = default;

void LinkedTextBlock::setPieces(const TextPieces& pieces, QRgb linkColor) {
    d->pieces = pieces;
    d->linkColour = linkColor;
    d->rebuild(font());
    d->pressedLink = -1;
    d->focusedLink = d->links.empty() ? -1 : 0;
    ++d->revision;
    // Only the keyboard gives focus: a click on a link should not leave it underlined.
    setFocusPolicy(d->links.empty() ? Qt::NoFocus : Qt::TabFocus);
    // The accessible name is the plain text of all pieces, links included.
    setAccessibleName(text());
    unsetCursor();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        // The links are new children: tools that keep a copy of the tree fetch them again.
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

void LinkedTextBlock::clear() {
    setPieces({}, d->linkColour);
}

const TextPieces& LinkedTextBlock::pieces() const {
    return d->pieces;
}

QString LinkedTextBlock::text() const {
    return plainText(d->pieces);
}

void LinkedTextBlock::setTextColor(QRgb colour) {
    if (d->textColour == colour)
        return;
    d->textColour = colour;
    update();
}

QRgb LinkedTextBlock::textColor() const {
    return d->textColour;
}

// The fixed line height is a block format, so the document has to be rebuilt for it to apply.
void LinkedTextBlock::setLineHeight(qreal pixels) {
    d->lineHeight = pixels;
    d->rebuild(font());
    updateGeometry();
    update();
}

void LinkedTextBlock::setAlignment(Qt::Alignment alignment) {
    d->alignment = alignment;
    d->rebuild(font());
    updateGeometry();
    update();
}

int LinkedTextBlock::linkCount() const {
    return int(d->links.size());
}

QString LinkedTextBlock::linkText(int index) const {
    if (!d->hasLink(index))
        return {};
    const auto& link = d->links[std::size_t(index)];
    QTextCursor cursor(&d->document);
    cursor.setPosition(link.start);
    cursor.setPosition(link.end, QTextCursor::KeepAnchor);
    // The text is read from the document range of the link rather than from its piece.
    return cursor.selectedText();
}

void LinkedTextBlock::setLinkTarget(int index, const QUrl& target) {
    if (d->hasLink(index))
        d->links[std::size_t(index)].target = target;
}

QUrl LinkedTextBlock::linkTarget(int index) const {
    return d->hasLink(index) ? d->links[std::size_t(index)].target : QUrl();
}

QRect LinkedTextBlock::linkRect(int index) const {
    if (!d->hasLink(index))
        return {};
    const auto& link = d->links[std::size_t(index)];
    d->layoutFor(width());
    const QTextBlock block = d->document.findBlock(link.start);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const int start = link.start - block.position();
    const QTextLine line = layout->lineForTextPosition(start);
    if (!line.isValid())
        return {};
    // A link that wraps is cut at the end of its first line. For a link spanning 10 to 30 on a
    // line ending at 25, the rect covers 10 to 25.
    const int end = std::min(link.end - block.position(), line.textStart() + line.textLength());
    const qreal left = line.cursorToX(start);
    const qreal right = line.cursorToX(end);
    // min and max keep the rect valid when cursorToX of the end lies left of the start, as in
    // right-to-left text.
    const QRectF area(QPointF(std::min(left, right), line.y()),
                      QPointF(std::max(left, right), line.y() + line.height()));
    return area.translated(layout->position()).toAlignedRect();
}

QRect LinkedTextBlock::firstLineRect() const {
    // Before the widget has a width, the first line is measured unwrapped.
    d->layoutFor(width() > 0 ? width() : -1);
    d->document.size(); // lays the document out
    const QTextBlock block = d->document.firstBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    return layout->lineAt(0).rect().translated(layout->position()).toAlignedRect();
}

int LinkedTextBlock::linkAt(QPoint position) const {
    d->layoutFor(width());
    const QString anchor = d->document.documentLayout()->anchorAt(position);
    if (anchor.isEmpty())
        return -1;
    bool isNumber = false;
    const int index = anchor.toInt(&isNumber);
    // An anchor that is not a number, or is outside the current links, counts as no link.
    return isNumber && d->hasLink(index) ? index : -1;
}

void LinkedTextBlock::activateLink(int index) {
    if (!d->hasLink(index))
        return;
    // Copied: a handler may rebuild the text.
    const QUrl target = d->links[std::size_t(index)].target;
    if (!target.isEmpty())
        QDesktopServices::openUrl(target);
    Q_EMIT linkActivated(index);
}

int LinkedTextBlock::focusedLink() const {
    return d->hasLink(d->focusedLink) ? d->focusedLink : -1;
}

void LinkedTextBlock::focusLink(int index) {
    // NoFocus means the block has no links, so there is nothing to focus.
    if (!d->hasLink(index) || focusPolicy() == Qt::NoFocus)
        return;
    d->focusedLink = index;
    // When focus is already here, only the accessibility event is needed. Otherwise setFocus
    // reaches focusInEvent, which keeps this valid index because the reason is not Tab and then
    // announces it.
    if (hasFocus())
        announceFocusedLink();
    else
        setFocus(Qt::OtherFocusReason);
    update();
}

void LinkedTextBlock::announceFocusedLink() {
    if (!d->hasLink(d->focusedLink) || !QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The event's child is the link's index.
    event.setChild(d->focusedLink);
    QAccessible::updateAccessibility(&event);
}

quint64 LinkedTextBlock::revision() const {
    return d->revision;
}

QSize LinkedTextBlock::sizeHint() const {
    if (!d->unwrapped) {
        d->layoutFor(-1);
        // One pixel of slack: advances are rounded differently when drawn.
        const int width = int(std::ceil(d->document.size().width())) + 1;
        // heightForWidth also stores this height in heights under the same width.
        d->unwrapped = QSize(width, heightForWidth(width));
    }
    return *d->unwrapped;
}

QSize LinkedTextBlock::minimumSizeHint() const {
    return {0, 0};
}

bool LinkedTextBlock::hasHeightForWidth() const {
    return true;
}

int LinkedTextBlock::heightForWidth(int width) const {
    // Widths of 0 or less are measured as 1, so layoutFor never receives -1 from here, which would
    // mean no wrapping.
    width = std::max(width, 1);
    const auto known = d->heights.find(width);
    if (known != d->heights.end())
        return known->second;
    d->layoutFor(width);
    const int height = int(std::ceil(d->document.size().height()));
    d->heights.emplace(width, height);
    return height;
}

// The focused link is underlined through a selection in the paint context, so the document itself
// is never changed. It is drawn only while focus indicators are switched on.
void LinkedTextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    d->layoutFor(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Plain and bold pieces take the Text colour of the palette; span and link pieces keep their
    // own foreground.
    context.palette.setColor(QPalette::Text, QColor::fromRgba(d->textColour));
    if (hasFocus() && FocusVisibility::instance().isOn() && d->hasLink(d->focusedLink)) {
        const auto& link = d->links[std::size_t(d->focusedLink)];
        QAbstractTextDocumentLayout::Selection focus;
        focus.cursor = QTextCursor(&d->document);
        focus.cursor.setPosition(link.start);
        focus.cursor.setPosition(link.end, QTextCursor::KeepAnchor);
        focus.format.setFontUnderline(true);
        context.selections.append(focus);
    }
    d->document.documentLayout()->draw(&painter, context);
}

void LinkedTextBlock::changeEvent(QEvent* event) {
    // The default font and the character formats come from font(), so a font change rebuilds the
    // document and clears the cached sizes.
    if (event->type() == QEvent::FontChange) {
        d->rebuild(font());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void LinkedTextBlock::mouseMoveEvent(QMouseEvent* event) {
    if (linkAt(event->position().toPoint()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void LinkedTextBlock::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The link under the press, or -1, is kept so the release can compare with it. A press on
    // plain text emits pressedOutsideLinks.
    d->pressedLink = linkAt(event->position().toPoint());
    event->accept();
    if (d->pressedLink < 0)
        Q_EMIT pressedOutsideLinks();
}

void LinkedTextBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is consumed here, so a release that arrives without a matching press activates
    // nothing.
    const int pressed = std::exchange(d->pressedLink, -1);
    event->accept();
    // A link fires when the press and the release are both on it, as a button does.
    if (pressed >= 0 && linkAt(event->position().toPoint()) == pressed)
        activateLink(pressed);
}

void LinkedTextBlock::leaveEvent(QEvent* event) {
    unsetCursor();
    QWidget::leaveEvent(event);
}

// Return, Enter and Space activate the focused link. Any other key, or a block without a focused
// link, goes to QWidget.
void LinkedTextBlock::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (d->hasLink(d->focusedLink)) {
            event->accept();
            activateLink(d->focusedLink);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// Backtab lands on the last link and Tab on the first. Any other reason keeps the current link
// when it is still valid.
void LinkedTextBlock::focusInEvent(QFocusEvent* event) {
    if (!d->links.empty()) {
        if (event->reason() == Qt::BacktabFocusReason)
            d->focusedLink = int(d->links.size()) - 1;
        else if (event->reason() == Qt::TabFocusReason || !d->hasLink(d->focusedLink))
            d->focusedLink = 0;
    }
    update();
    QWidget::focusInEvent(event);
    announceFocusedLink();
}

void LinkedTextBlock::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// While focus indicators show, Tab and Backtab step through the links first and leave the block
// only past the last or first one. For three links, Tab from link 2 goes to QWidget.
bool LinkedTextBlock::focusNextPrevChild(bool next) {
    if (hasFocus() && FocusVisibility::instance().isOn() && d->hasLink(d->focusedLink)) {
        const int neighbour = d->focusedLink + (next ? 1 : -1);
        if (d->hasLink(neighbour)) {
            d->focusedLink = neighbour;
            update();
            announceFocusedLink();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

LinkedTextBlock* makeAgreementNote(QWidget* parent) {
    auto* note = new LinkedTextBlock(parent);
    note->setObjectName(QStringLiteral("agreementNote"));
    note->setFont(uiFont(12));
    note->setLineHeight(18);
    note->setTextColor(palette::grayText);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return note;
}

// The note starts hidden, and its link activations are handled by onNoteLinkActivated.
void MainWindow::initAgreementNote() {
    ui->agreementNote = makeAgreementNote(this);
    ui->agreementNote->hide();
    connect(ui->agreementNote, &LinkedTextBlock::linkActivated, this,
            &MainWindow::onNoteLinkActivated);
}

void MainWindow::initEulaView() {
    ui->eulaView = new EulaView(ui->contentPanel);
    ui->eulaView->setCoveredContent(ui->pagePanel);
    // A licence that does not load leaves the pop-up empty; the installer goes on.
    showEulaDocument(*ui->eulaView);
}

EulaView& MainWindow::eulaView() {
    initPopups();
    return *ui->eulaView;
}

void MainWindow::setSiteAddress(QString site) {
    ui->site = std::move(site);
}

// The indices follow NoteLink, the order of the links in the sentence.
void MainWindow::onNoteLinkActivated(int index) {
    switch (index) {
    case eulaLink:
        if (hasMainPanel("eulaLink click"))
            eulaView().open();
        break;
    case policyLink:
        openPrivacyPolicy(PolicyLinkSource::agreementNote);
        break;
    default:
        // The terms link opens its target by itself once it has one.
        break;
    }
}

// Rebuilds the note from the current language's sentence, then checks whether the localized terms
// page is reachable and points the terms link at it, or at the default terms page. The QPointer
// and the revision taken before the await protect against the window being destroyed or the note
// being rebuilt while the check runs.
QCoro::Task<> MainWindow::updateNote() {
    const QPointer<MainWindow> self(this);
    try {
        if (!hasMainPanel("updateNote"))
            co_return;
        LinkedTextBlock* note = ui->agreementNote;
        // The face of the language's Han characters, should it have any.
        note->setFont(uiFont(12));
        note->setPieces(parseLinkedText(text(TextId::agreementSentence), noteLinkCount),
                        noteLinkColor);
        // A sentence with fewer than three links has no terms link to resolve.
        if (note->linkCount() <= termsLink)
            co_return;
        const quint64 revision = note->revision();
        const int locale = LocalizedStrings::instance().locale();
        const QUrl localTerms(termsUrl(locale, ui->site));
        const QUrl defaultTerms(defaultTermsUrl(ui->site));
        if (!hasMainPanel("updateNote before URI check") ||
            !hasMainPanel("updateNote before checkUriAsync"))
            co_return;
        // The token is copied before suspending, so the check does not read ui once it is
        // underway.
        const CancellationToken token = ui->noteChecks.token;

        bool reachable = false;
        bool cancelled = false;
        try {
            reachable = co_await hlp::checkUriAsync(localTerms, token);
        } catch (const OperationCancelled&) {
            cancelled = true;
        } catch (...) {
            logWarning("Unknown exception in hlp::checkUriAsync, using default URI");
        }
        // The window may be gone by now: nothing of it is touched before this check.
        if (cancelled || !self) {
            logInfo("hlp::checkUriAsync was cancelled");
            co_return;
        }
        if (!hasMainPanel("updateNote after URI check"))
            co_return;
        // A later rebuild has replaced the link this check was for.
        if (ui->agreementNote->revision() != revision)
            co_return;
        // An unreachable localized page, or a check that threw anything other than a cancellation,
        // falls back to the default terms page.
        ui->agreementNote->setLinkTarget(termsLink, reachable ? localTerms : defaultTerms);
    } catch (...) {
        logWarning("Exception in updateNote");
    }
}

} // namespace lumo::ui
