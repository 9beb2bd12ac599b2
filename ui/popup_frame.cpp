/*
 * Builds a pop-up inside a host widget rather than as a separate window. A fading veil and a white
 * rounded panel are children of the host's top-level window, and an input blocker inside the host
 * swallows pointer input. open grabs a picture of the covered content, hides that content and
 * paints the picture under the veil; close undoes this and gives focus back. While the pop-up is
 * open, an application-wide event filter closes it on Escape or on a press outside the panel. The
 * host's move, resize and child events keep the pieces placed and stacked. The destructor deletes
 * the panel and veil because the window owns them.
 */
#include "ui/popup_frame.h"

#include "core/localized_strings.h"
#include "ui/accessibility.h"
#include "ui/glyphs.h"
#include "ui/style_builders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>

namespace lumo::ui {

namespace {

// Fixed size: the panel never resizes with its host; place only centres it.
constexpr int panelWidth = 400;
constexpr int panelHeight = 416;
constexpr qreal panelRadius = 4;
// Space kept free around the panel inside the host: left, top, right, bottom.
constexpr QMargins hostMargins(88, 32, 88, 32);
// How far the veil reaches beyond the host, fading out on the way.
constexpr int veilSpread = 16;
constexpr int veilAlpha = 128;
constexpr int shadowBlur = 16;
constexpr int documentRightPadding = 32;

QColor colour(QRgb rgba) {
    return QColor::fromRgba(rgba);
}

class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only the rounded rectangle is painted, so the corners outside the 4-pixel radius show what
    // lies beneath.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(palette::white));
        painter.drawRoundedRect(rect(), panelRadius, panelRadius);
    }
};

// Half-black over the host, fading to nothing within veilSpread pixels outside it. Purely a
// picture: pointer input goes through it.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent)
        : QWidget(parent) {
        // Presses pass through to whatever is below. Over the host that is the input blocker; in
        // the 16-pixel fringe it is the window's other widgets, where the light-dismiss filter
        // closes the pop-up.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // A picture drawn under the veil at `position` (in the veil's coordinates), for content
    // that is hidden while the veil lies over it.
    void setBackdrop(const QPixmap& picture, QPoint position) {
        backdrop = picture;
        backdropPosition = position;
        update();
    }

protected:
    // The backdrop is drawn first so the dark layer lies over it. For a 432×300 veil the inner
    // rectangle is (16, 16, 400×268), filled at alpha 128. A veil narrower or shorter than 32
    // pixels paints only the backdrop.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!backdrop.isNull())
            painter.drawPixmap(backdropPosition, backdrop);
        painter.setPen(Qt::NoPen);
        const QColor dark(0, 0, 0, veilAlpha);
        const QColor clear(0, 0, 0, 0);
        const int s = veilSpread;
        const QRect inner = rect().adjusted(s, s, -s, -s);
        if (inner.isEmpty())
            return;
        painter.fillRect(inner, dark);

        // Each edge band fades from dark at the inner rectangle's edge to clear at the veil's
        // outer edge.
        auto band = [&](const QRect& area, QPointF from, QPointF to) {
            QLinearGradient gradient(from, to);
            gradient.setColorAt(0, dark);
            gradient.setColorAt(1, clear);
            painter.fillRect(area, gradient);
        };
        band(QRect(inner.left(), 0, inner.width(), s), QPointF(0, s), QPointF(0, 0));
        band(QRect(inner.left(), inner.bottom() + 1, inner.width(), s),
             QPointF(0, inner.bottom() + 1), QPointF(0, height()));
        band(QRect(0, inner.top(), s, inner.height()), QPointF(s, 0), QPointF(0, 0));
        band(QRect(inner.right() + 1, inner.top(), s, inner.height()),
             QPointF(inner.right() + 1, 0), QPointF(width(), 0));

        // A radial gradient centred on the inner corner with radius 16. Beyond the radius the
        // default pad spread keeps it clear, so each corner square fades as a quarter circle.
        auto corner = [&](const QRect& area, QPointF centre) {
            QRadialGradient gradient(centre, s);
            gradient.setColorAt(0, dark);
            gradient.setColorAt(1, clear);
            painter.fillRect(area, gradient);
        };
        const QPointF topLeft(s, s);
        const QPointF topRight(inner.right() + 1, s);
        const QPointF bottomLeft(s, inner.bottom() + 1);
        const QPointF bottomRight(inner.right() + 1, inner.bottom() + 1);
        corner(QRect(0, 0, s, s), topLeft);
        corner(QRect(inner.right() + 1, 0, s, s), topRight);
        corner(QRect(0, inner.bottom() + 1, s, s), bottomLeft);
        corner(QRect(inner.right() + 1, inner.bottom() + 1, s, s), bottomRight);
    }

private:
    QPixmap backdrop;
    QPoint backdropPosition;
};

// The document keeps 32 pixels free on its right, where the scroll bar sits.
class Document : public QTextBrowser {
public:
    explicit Document(QWidget* parent)
        : QTextBrowser(parent) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // The right margin plus the scroll bar adds up to 32: a 16-pixel bar leaves a 16-pixel
        // margin. max keeps the margin at zero for bars wider than 32 pixels.
        setViewportMargins(0, 0, std::max(0, documentRightPadding - bar), 0);
    }
};

// Lies over the host while the pop-up is open and swallows every pointer event meant for it.
class InputBlocker : public QWidget {
public:
    explicit InputBlocker(QWidget* parent)
        : QWidget(parent) {
        // Nothing is painted and no focus is taken, so the blocker is invisible and keyboard use
        // is unchanged.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Pointer events are accepted and reported as handled, so they stop here instead of reaching
    // the host behind the pop-up. All other events, keys included, go on as usual.
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

// The QObject parent is the host, so the frame dies with it. The veil and panel are parented to
// the window so they can reach beyond the host and stack above its siblings. Every piece starts
// hidden.
PopupFrame::PopupFrame(QWidget* host, const QString& titleText)
    : QObject(host)
    , hostWidget(host) {
    QWidget* window = host->window();

    veilWidget = new Veil(window);
    veilWidget->hide();
    inputBlocker = new InputBlocker(host);
    inputBlocker->hide();

    panelWidget = new Panel(window);
    setAccessibleRole(panelWidget, QAccessible::Dialog);
    panelWidget->setFixedSize(panelWidth, panelHeight);
    panelWidget->hide();
    auto* shadow = new QGraphicsDropShadowEffect(panelWidget);
    shadow->setColor(QColor(0, 0, 0, veilAlpha));
    shadow->setBlurRadius(shadowBlur);
    shadow->setOffset(0, 0);
    panelWidget->setGraphicsEffect(shadow);

    // The close button: makeButton's looks, then white in every state and a grey cross.
    closeGlyphButton = new GlyphButton(crossGlyph(1.5, 13), 2, QPointF(0.75, 0.75),
                                       colour(palette::gray), panelWidget);
    styleAsButton(closeGlyphButton, false);
    applyStyle(closeGlyphButton, "popupClose");
    closeGlyphButton->setFixedSize(16, 16);
    // x = 400 - 16 - 16 = 368, leaving a 16-pixel right margin. The event filter recolours the
    // cross on hover and press.
    closeGlyphButton->move(panelWidth - 16 - 16, 15);
    closeGlyphButton->installEventFilter(this);
    connect(closeGlyphButton, &QPushButton::clicked, this, &PopupFrame::close);

    title = new QLabel(titleText, panelWidget);
    title->setFont(uiFont(14, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #000000; background: transparent;"));
    // Ends 8 pixels before the close button: 368 - 8 - 15 = 345 pixels wide.
    title->setGeometry(15, 16, closeGlyphButton->x() - 8 - 15, 24);

    document = new Document(panelWidget);
    document->setFont(documentFont(12));
    document->setFrameShape(QFrame::NoFrame);
    document->setReadOnly(true);
    // The browser never navigates by itself. Clicks go to openDocumentLink, which opens only web
    // and mail links.
    document->setOpenLinks(false);
    connect(document, &QTextBrowser::anchorClicked, this, &openDocumentLink);
    document->setTextInteractionFlags(Qt::TextBrowserInteraction);
    document->setWordWrapMode(QTextOption::WordWrap);
    QPalette colours = document->palette();
    colours.setColor(QPalette::Base, colour(palette::white));
    colours.setColor(QPalette::Text, colour(palette::black));
    document->setPalette(colours);
    QTextOption textOption = document->document()->defaultTextOption();
    textOption.setAlignment(Qt::AlignJustify);
    textOption.setWrapMode(QTextOption::WordWrap);
    document->document()->setDefaultTextOption(textOption);
    // The title's bottom is 39, so the document starts at 48 and is 368 × (416 - 48 - 8) = 360
    // pixels.
    const int top = title->geometry().bottom() + 1 + 8;
    document->setGeometry(16, top, panelWidth - 16 - 16, panelHeight - top - 8);

    // The host's events drive placement, stacking and closing. The window is watched too, since
    // its resizes and moves reach place as well.
    host->installEventFilter(this);
    if (window != host)
        window->installEventFilter(this);
}

PopupFrame::~PopupFrame() {
    // The application filter is removed in case the frame is destroyed while open.
    qApp->removeEventFilter(this);
    // Panel and veil belong to the window, which may outlive the host.
    delete panelWidget.data();
    delete veilWidget.data();
}

void PopupFrame::setCoveredContent(QWidget* content) {
    coveredContent = content;
}

void PopupFrame::setAccessibleTitle(const QString& name) {
    if (panelWidget)
        panelWidget->setAccessibleName(name);
    document->setAccessibleName(name);
}

void PopupFrame::open() {
    // Reopening is ignored. So is opening after the window has already deleted the panel or the
    // veil.
    if (openState || !panelWidget || !veilWidget)
        return;
    openState = true;
    // Emitted before anything shows, so listeners such as the view's accessible title update
    // first.
    Q_EMIT aboutToOpen();
    closeGlyphButton->setAccessibleName(LocalizedStrings::instance().text(TextId::close));
    closeGlyphButton->setGlyphColor(colour(palette::gray));
    QWidget* focused = QApplication::focusWidget();
    // Focus is remembered only when it lies in the host's window, so close never pulls focus
    // across windows.
    focusBefore = focused && focused->window() == hostWidget->window() ? focused : nullptr;
    // The content as it shows, taken before the veil lies over it and with no focus outline.
    if (focusBefore && coveredContent && coveredContent->isAncestorOf(focusBefore))
        focusBefore->clearFocus();
    // The picture is taken before the veil shows, so the veil is not part of it. The content is
    // hidden only after the veil and panel are up.
    const QPixmap content = pictureOfCoveredContent();
    place();
    inputBlocker->show();
    veilWidget->show();
    panelWidget->show();
    raiseAll();
    document->setFocus(Qt::OtherFocusReason);
    coverContent(content);
    qApp->installEventFilter(this);
    Q_EMIT opened();
}

// Hiding the panel moves focus, so focusInside is read before that.
void PopupFrame::close() {
    if (!openState)
        return;
    openState = false;
    qApp->removeEventFilter(this);
    const bool focusInside = panelWidget && panelWidget->isAncestorOf(QApplication::focusWidget());
    if (panelWidget)
        panelWidget->hide();
    if (veilWidget)
        veilWidget->hide();
    if (inputBlocker)
        inputBlocker->hide();
    uncoverContent();
    // Back where the user was, unless focus has gone elsewhere meanwhile.
    if (focusBefore && (focusInside || !QApplication::focusWidget()) && focusBefore->isVisible() &&
        focusBefore->isEnabled())
        focusBefore->setFocus(Qt::OtherFocusReason);
    focusBefore = nullptr;
    Q_EMIT closed();
}

QPixmap PopupFrame::pictureOfCoveredContent() const {
    // An invisible or unset content gives a null picture, and coverContent then leaves everything
    // showing.
    if (!coveredContent || !coveredContent->isVisible())
        return {};
    // Through the window, so whatever lies behind the content (the window's own background)
    // is in the picture too.
    QWidget* window = coveredContent->window();
    return window->grab(QRect(coveredContent->mapTo(window, QPoint(0, 0)), coveredContent->size()));
}

void PopupFrame::coverContent(const QPixmap& picture) {
    if (picture.isNull() || !coveredContent || !veilWidget)
        return;
    // The content's position in the window minus the veil's top-left gives veil coordinates.
    // Content at (100, 60) under a veil at (84, 44) is drawn at (16, 16).
    const QPoint at = coveredContent->mapTo(veilWidget->parentWidget(), QPoint(0, 0)) -
                      veilWidget->geometry().topLeft();
    static_cast<Veil*>(veilWidget.data())->setBackdrop(picture, at);
    coveredContent->hide();
    // Remembered, so uncoverContent shows only content that this frame hid.
    hidContent = true;
}

void PopupFrame::uncoverContent() {
    if (veilWidget)
        static_cast<Veil*>(veilWidget.data())->setBackdrop({}, {});
    if (hidContent && coveredContent)
        coveredContent->show();
    hidContent = false;
}

// Host coordinates are taken in the window, the veil's and panel's parent. The blocker is a child
// of the host, so it uses the host's own rectangle.
void PopupFrame::place() {
    QWidget* window = hostWidget->window();
    const QRect hostArea(hostWidget->mapTo(window, QPoint(0, 0)), hostWidget->size());
    veilWidget->setGeometry(hostArea.adjusted(-veilSpread, -veilSpread, veilSpread, veilSpread));
    inputBlocker->setGeometry(hostWidget->rect());
    // Centred in what the margins leave, as a fixed-size element between two edges is.
    const QRect free = hostArea.marginsRemoved(hostMargins);
    // A host of 800×600 at the origin leaves free = (88, 32, 624×536), so the panel goes to (88 +
    // 112, 32 + 60) = (200, 92). A host too small for the margins gives a negative offset, and the
    // panel then reaches past them.
    panelWidget->move(free.left() + (free.width() - panelWidth) / 2,
                      free.top() + (free.height() - panelHeight) / 2);
}

// Panel last, so it ends on top. The blocker is raised only among the host's children, the veil
// and panel among the window's.
void PopupFrame::raiseAll() {
    inputBlocker->raise();
    veilWidget->raise();
    panelWidget->raise();
}

bool PopupFrame::isOnPanel(const QPointF& globalPosition) const {
    return panelWidget && QRect(panelWidget->mapToGlobal(QPoint(0, 0)), panelWidget->size())
                              .contains(globalPosition.toPoint());
}

// The close button's recolouring comes first and runs even while closed. Returning false there
// lets the button still handle the event.
bool PopupFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == closeGlyphButton) {
        switch (event->type()) {
        case QEvent::Enter:
            closeGlyphButton->setGlyphColor(colour(palette::grayDark));
            break;
        case QEvent::Leave:
            closeGlyphButton->setGlyphColor(colour(palette::gray));
            break;
        case QEvent::MouseButtonPress:
            closeGlyphButton->setGlyphColor(colour(palette::grayDarker));
            break;
        case QEvent::MouseButtonRelease:
            closeGlyphButton->setGlyphColor(colour(palette::grayDark));
            break;
        default:
            break;
        }
        return false;
    }
    if (!openState)
        return false;
    // Escape is consumed only inside the host's window, so other windows keep their own Escape.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == hostWidget->window()) {
            close();
            return true;
        }
    }
    // Only the host's own Hide closes the pop-up. The window's resize or move, or a child added to
    // the host or window, only re-places or re-raises.
    if (watched == hostWidget || watched == hostWidget->window()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::ChildAdded:
            // A widget added later would otherwise stack above the pop-up.
            raiseAll();
            break;
        case QEvent::Hide:
            if (watched == hostWidget)
                close();
            break;
        default:
            break;
        }
        return false;
    }
    // Light dismiss: a press anywhere in the host's window outside the panel closes.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        if (widget && widget->window() == hostWidget->window() &&
            !isOnPanel(press->globalPosition()))
            close();
    }
    return false;
}

void openDocumentLink(const QUrl& target) {
    // Any other scheme, such as a relative or file link, does nothing.
    const QString scheme = target.scheme();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        QDesktopServices::openUrl(target);
}

} // namespace lumo::ui
