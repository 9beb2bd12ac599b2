/*
 * Tests PopupFrame, a panel that opens centred over a host widget under a darkening veil. Stage
 * builds a window with a banner and a host, shows it, and delivers clicks through the window
 * handle so that Qt's own hit-testing picks the receiving widget. Pixel grabs before and after
 * opening measure the veil's shading. The tests cover when the opened and closed signals fire, the
 * panel's and veil's geometry, blocking of the host's input while open, closing on outside clicks,
 * the close button's colours, keeping the document between openings, and destruction with the
 * host.
 */
#include "ui/glyphs.h"
#include "ui/popup_frame.h"
#include "ui/style_builders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace lumo::ui {
namespace {

// QColor::fromRgba also takes the alpha byte from the value, so palette constants compare against
// grabbed pixels with their full ARGB value.
QColor rgb(QRgb value) {
    return QColor::fromRgba(value);
}

// Spins the event loop in slices of up to 20 ms until done holds or 5 seconds pass. The final call
// means a condition met during the last slice still counts.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void sendMouse(QObject* target, QEvent::Type type, QPointF position) {
    // Only a press reports the left button as held. A release reports no buttons, since that
    // button has just been let go.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, position, position, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A window laid out as the installer's: the pop-ups' host is the content area right of the
// banner and below the title bar, with a button of the page on it.
struct Stage {
    QWidget window;
    QWidget* banner = new QWidget(&window);
    QWidget* host = new QWidget(&window);
    QPushButton* pageButton = new QPushButton(QStringLiteral("Page"), host);
    int pageClicks = 0;
    PopupFrame* frame = nullptr;

    // The host spans x 304 to 880 and y 40 to 520 in window coordinates. Its opaque dark fill
    // gives the veil's darkening something measurable to act on.
    Stage() {
        window.resize(880, 520);
        banner->setGeometry(0, 40, 304, 480);
        host->setGeometry(304, 40, 576, 480);
        host->setAutoFillBackground(true);
        QPalette colours = host->palette();
        colours.setColor(QPalette::Window, rgb(palette::grayDarkest));
        host->setPalette(colours);
        pageButton->setGeometry(10, 10, 100, 30);
        QObject::connect(pageButton, &QPushButton::clicked, [this] { ++pageClicks; });
        frame = new PopupFrame(host);
    }
    // Returns false if the window is not exposed within 5 seconds. Grabs and window-routed clicks
    // need a mapped window.
    bool show() {
        window.show();
        return waitFor([this] { return window.windowHandle()->isExposed(); });
    }
    // A click as the window system delivers it: the window finds the widget at that point.
    void click(QPoint inWindow) {
        // Sending to the QWindow rather than to a widget lets Qt route by position, so whatever
        // lies on top at that point receives the press.
        sendMouse(window.windowHandle(), QEvent::MouseButtonPress, inWindow);
        sendMouse(window.windowHandle(), QEvent::MouseButtonRelease, inWindow);
        QApplication::processEvents();
    }
    // Maps the widget's centre into window coordinates, so the click goes through the same routing
    // as a real one.
    void clickOn(QWidget* widget) { click(widget->mapTo(&window, widget->rect().center())); }
    QColor pixel(QPoint inWindow) { return window.grab().toImage().pixelColor(inWindow); }
};

TEST(PopupFrame, StartsClosedWithAnEmptyTitleRowAndOpensCentredOverTheHost) {
    Stage stage;
    ASSERT_TRUE(stage.show());
    PopupFrame& frame = *stage.frame;
    EXPECT_FALSE(frame.isOpen());
    EXPECT_FALSE(frame.panel()->isVisible());
    EXPECT_TRUE(frame.titleText()->text().isEmpty());
    EXPECT_EQ(frame.titleText()->height(), 24);
    EXPECT_TRUE(frame.documentText()->isReadOnly());
    EXPECT_TRUE(frame.documentText()->textInteractionFlags() & Qt::TextSelectableByMouse);

    const QPoint hostSpot(304 + 40, 40 + 240);
    // The band point lies 8 pixels left of the host, inside the veil's 16-pixel margin. The
    // outside point lies 20 pixels left, beyond that margin.
    const QPoint band(304 - 8, 300);
    const QPoint outside(304 - 20, 300);
    const QColor hostBefore = stage.pixel(hostSpot);
    const QColor bandBefore = stage.pixel(band);
    const QColor outsideBefore = stage.pixel(outside);
    int opened = 0;
    QObject::connect(&frame, &PopupFrame::opened, [&opened] { ++opened; });
    frame.open();
    frame.open();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(frame.isOpen());
    // 400 by 416 centred in 576 by 480 gives offsets (576-400)/2 = 88 and (480-416)/2 = 32. The
    // veil reaches 16 pixels past each edge of the host.
    EXPECT_EQ(frame.panel()->geometry(), QRect(304 + 88, 40 + 32, 400, 416));
    EXPECT_EQ(frame.veil()->geometry(), QRect(304 - 16, 40 - 16, 576 + 32, 480 + 32));

    // The host lies under a half-black veil that fades out within 16 pixels beyond its edge.
    EXPECT_NEAR(stage.pixel(hostSpot).red(), hostBefore.red() / 2, 2);
    // The band must be darker than before but lighter than the host's half-black, showing a
    // partial fade.
    EXPECT_LT(stage.pixel(band).red(), bandBefore.red() - 10);
    EXPECT_GT(stage.pixel(band).red(), bandBefore.red() / 2 + 10);
    EXPECT_EQ(stage.pixel(outside), outsideBefore);
    // This point lies inside the panel's 400 by 416 area and must be white.
    EXPECT_EQ(stage.pixel(QPoint(304 + 88 + 200, 40 + 32 + 200)), rgb(palette::white));
}

TEST(PopupFrame, HostTakesNoPointerInputWhileOpenAndAClickOutsideCloses) {
    Stage stage;
    ASSERT_TRUE(stage.show());
    PopupFrame& frame = *stage.frame;
    int closed = 0;
    QObject::connect(&frame, &PopupFrame::closed, [&closed] { ++closed; });

    frame.open();
    // A click inside the panel keeps it open.
    stage.clickOn(frame.documentText());
    EXPECT_TRUE(frame.isOpen());

    // A widget the page adds while the pop-up is open stays under it as well.
    auto* late = new QPushButton(QStringLiteral("Late"), stage.host);
    int lateClicks = 0;
    QObject::connect(late, &QPushButton::clicked, [&lateClicks] { ++lateClicks; });
    late->setGeometry(10, 60, 100, 30);
    late->show();

    // The first click is taken by the open pop-up and closes it. The button sees nothing until a
    // second click.
    stage.clickOn(late);
    EXPECT_EQ(lateClicks, 0);
    EXPECT_FALSE(frame.isOpen());
    EXPECT_EQ(closed, 1);
    stage.clickOn(late);
    EXPECT_EQ(lateClicks, 1) << "the page takes input again after closing";

    frame.open();
    stage.clickOn(stage.pageButton);
    EXPECT_EQ(stage.pageClicks, 0);
    EXPECT_FALSE(frame.isOpen());
    stage.clickOn(stage.pageButton);
    EXPECT_EQ(stage.pageClicks, 1);

    // Outside the host too: a press on the banner closes the pop-up.
    frame.open();
    // The banner is outside the host, so the click-outside handling is not limited to the host's
    // area.
    stage.clickOn(stage.banner);
    EXPECT_FALSE(frame.isOpen());
    EXPECT_EQ(closed, 3);
}

TEST(PopupFrame, CloseButtonStaysWhiteWhileItsGlyphChangesColour) {
    Stage stage;
    ASSERT_TRUE(stage.show());
    PopupFrame& frame = *stage.frame;
    frame.open();
    GlyphButton* close = frame.closeButton();
    EXPECT_EQ(close->size(), QSize(16, 16));
    // 400 - 16 - 16 = 368 leaves a 16-pixel gap between the button and the panel's right edge.
    EXPECT_EQ(close->geometry(), QRect(400 - 16 - 16, 15, 16, 16));

    // The edge midpoints (8,0) and (0,8) must show the white background, while the centre (8,8)
    // lies on the cross and has the glyph colour.
    auto check = [&](QRgb glyph) {
        EXPECT_EQ(close->glyphColor(), rgb(glyph));
        const QImage image = close->grab().toImage();
        EXPECT_EQ(image.pixelColor(8, 0), rgb(palette::white));
        EXPECT_EQ(image.pixelColor(0, 8), rgb(palette::white));
        EXPECT_EQ(image.pixelColor(8, 8), rgb(glyph)) << "the cross is 2 pixels wide";
    };
    check(palette::gray);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(close, &enter);
    // A synthetic Enter event does not set WA_UnderMouse, so it is set by hand for underMouse() to
    // report hover.
    close->setAttribute(Qt::WA_UnderMouse);
    check(palette::grayDark);
    sendMouse(close, QEvent::MouseButtonPress, QPointF(8, 8));
    check(palette::grayDarker);
    sendMouse(close, QEvent::MouseButtonRelease, QPointF(8, 8));
    // After the release the pointer still hovers, so the glyph goes back to the hover shade rather
    // than to rest.
    EXPECT_EQ(close->glyphColor(), rgb(palette::grayDark));
    EXPECT_FALSE(frame.isOpen()) << "the click closes the pop-up";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    close->setAttribute(Qt::WA_UnderMouse, false);
    EXPECT_EQ(close->glyphColor(), rgb(palette::gray));

    frame.open();
    stage.clickOn(close);
    EXPECT_FALSE(frame.isOpen());
    frame.open();
    // The close came from a real routed click, so any hover or press state must be cleared by the
    // reopening.
    EXPECT_EQ(close->glyphColor(), rgb(palette::gray)) << "a reopened pop-up starts at rest";
}

TEST(PopupFrame, KeepsItsDocumentAndScrollPositionBetweenOpenings) {
    Stage stage;
    ASSERT_TRUE(stage.show());
    PopupFrame& frame = *stage.frame;
    QTextBrowser* text = frame.documentText();
    QString body;
    // 200 paragraphs make the scroll range exceed 100, which the ASSERT below relies on.
    for (int line = 0; line < 200; ++line)
        body += QStringLiteral("<p>Paragraph %1 of the agreement.</p>").arg(line);
    text->setHtml(body);
    const QTextDocument* document = text->document();

    frame.open();
    // Lets the now-visible browser lay out, so the scroll bar's maximum is computed.
    QApplication::processEvents();
    QScrollBar* scroll = text->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    frame.close();
    EXPECT_FALSE(frame.panel()->isVisible());
    frame.open();
    QApplication::processEvents();
    // The same QTextDocument pointer shows that opening neither replaces nor rebuilds the content.
    EXPECT_EQ(text->document(), document);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Paragraph 0 of the agreement.")));
    EXPECT_EQ(scroll->value(), 100);
}

// The window is never shown; only Qt's parent-child ownership is exercised.
TEST(PopupFrame, GoesAwayWithItsHost) {
    QWidget window;
    auto* host = new QWidget(&window);
    auto* frame = new PopupFrame(host);
    QPointer<QWidget> panel = frame->panel();
    QPointer<QWidget> veil = frame->veil();
    frame->open();
    delete host;
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(veil.isNull());
    // An empty child list shows that neither the panel nor the veil remained parented to the
    // window once the host was deleted.
    EXPECT_TRUE(window.children().isEmpty());
}

} // namespace
} // namespace lumo::ui
