/*
 * Tests the style builders by rendering widgets off screen and reading back their pixels. It
 * checks button size, font and padding, and the colours of buttons, radio buttons and title-bar
 * buttons in each interaction state. It also checks that focus outlines follow keyboard focus,
 * that the UI fonts cover every locale and choose the right face, and that the bundled pictures
 * decode. enter() drives a button into a State, picture() grabs it, and sameColour and drawnIn
 * compare pixels with palette colours. Tests that change the shared LocalizedStrings locale set it
 * back to 0 at the end.
 */
#include "core/localized_strings.h"
#include "tests/ui/drawn_characters.h"
#include "ui/glyphs.h"
#include "ui/style_builders.h"
#include "ui/style_focus.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace lumo::ui {
namespace {

using test::missingGlyphs;

QColor rgb(QRgb value) {
    return QColor::fromRgba(value);
}

std::string describe(const QColor& colour) {
    return colour.name(QColor::HexArgb).toStdString();
}

// Pixels may differ by rounding in blending; anything more is a different colour.
::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected,
                                      int tolerance = 3) {
    // Compares the largest single channel difference: (10,10,10) against (12,14,10) differs by 4
    // and fails the default tolerance of 3.
    const int difference = std::max({std::abs(actual.red() - expected.red()),
                                     std::abs(actual.green() - expected.green()),
                                     std::abs(actual.blue() - expected.blue())});
    if (difference <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << describe(actual) << " where " << describe(expected) << " was expected";
}

// Anti-aliased strokes blend their colour into the background; the pixel that strays
// furthest from the background must lie almost all the way towards `expected`.
::testing::AssertionResult drawnIn(const QImage& image, const QRect& area, const QColor& background,
                                   const QColor& expected) {
    // Squared Euclidean distance in RGB space.
    auto distance = [](const QColor& a, const QColor& b) {
        const int r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
        return r * r + g * g + bl * bl;
    };
    // Keeps the pixel furthest from the background; if no pixel differs, the background itself
    // remains.
    QColor strongest = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (distance(pixel, background) > distance(strongest, background))
                strongest = pixel;
        }
    const double towards = distance(expected, background);
    if (towards == 0)
        return ::testing::AssertionFailure() << "the expected colour is the background";
    // t projects the strongest pixel onto the line from the background (t = 0) to the expected
    // colour (t = 1). On black with white expected, a pixel of (230,230,230) gives t = 3*230*255 /
    // (3*255*255) ≈ 0.90.
    const double t =
        ((strongest.red() - background.red()) * (expected.red() - background.red()) +
         (strongest.green() - background.green()) * (expected.green() - background.green()) +
         (strongest.blue() - background.blue()) * (expected.blue() - background.blue())) /
        towards;
    const QColor blend =
        QColor::fromRgbF(background.redF() + t * (expected.redF() - background.redF()),
                         background.greenF() + t * (expected.greenF() - background.greenF()),
                         background.blueF() + t * (expected.blueF() - background.blueF()));
    // Passes when the stroke reaches between 80 and 110 per cent of the way, and the pixel lies
    // within a squared distance of 432 (about 12 per channel) of that line. A different hue at the
    // same strength therefore fails.
    if (t > 0.8 && t < 1.1 && distance(strongest, blend) <= 3 * 12 * 12)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "strongest pixel " << describe(strongest) << " on " << describe(background)
           << ", expected strokes in " << describe(expected);
}

QImage picture(QWidget& widget) {
    return widget.grab().toImage();
}

// Handles events for up to 20 ms at a time until `done` holds or 5 seconds pass. The final call
// counts a condition met on the last pass.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Focus events reach only the widgets of the active window.
bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    // Returns false if the window does not become the active one within the wait.
    return waitUntil([&window] { return QApplication::activeWindow() == &window; });
}

enum class State { normal, hover, pressed, disabled };

void enter(QAbstractButton& button, State state) {
    button.ensurePolished(); // the style sheet turns hover tracking on when polishing
    // Disabling covers the disabled state, and setDown draws the pressed state without any click.
    button.setEnabled(state != State::disabled);
    button.setDown(state == State::pressed);
    const bool hover = state == State::hover;
    button.setAttribute(Qt::WA_UnderMouse, hover);
    // Buttons with rounded corners test where the pointer is before they light up.
    const QPointF centre = QRectF(button.rect()).center();
    // For every state except hover, the move reports the pointer at (-1,-1), outside the button.
    const QPointF at = hover ? centre : QPointF(-1, -1);
    QMouseEvent move(QEvent::MouseMove, at, button.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
}

TEST(Buttons, GeometryFontAndEvenPadding) {
    for (const bool primary : {true, false}) {
        SCOPED_TRACE(primary ? "primary" : "secondary");
        std::unique_ptr<QPushButton> button(makeButton(QStringLiteral("Next"), primary));
        // Both kinds are fixed at 124 by 24 and use the 12-pixel UI font, semi-bold only for the
        // primary button.
        EXPECT_EQ(button->size(), QSize(124, 24));
        EXPECT_EQ(button->minimumSize(), button->maximumSize());
        EXPECT_EQ(button->font().pixelSize(), 12);
        EXPECT_EQ(button->font().families(), uiFont(12).families());
        EXPECT_EQ(button->font().weight(), primary ? QFont::DemiBold : QFont::Normal);

        button->ensurePolished();
        QStyleOptionButton option;
        option.initFrom(button.get());
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button.get());
        const QRect whole = button->rect();
        // The contents rectangle must sit 4 pixels in from the top and bottom and 8 from each
        // side.
        EXPECT_EQ(contents.top() - whole.top(), 4);
        EXPECT_EQ(whole.bottom() - contents.bottom(), contents.top() - whole.top());
        EXPECT_EQ(contents.left() - whole.left(), 8);
        EXPECT_EQ(whole.right() - contents.right(), 8);
    }
}

// Each case gives the background and text colours expected for one kind of button in one state.
TEST(Buttons, ColoursOfEveryState) {
    struct Case {
        bool primary;
        State state;
        QRgb background;
        QRgb text;
    };
    const Case cases[] = {
        {true, State::normal, palette::yellowBright, palette::grayDarker},
        {true, State::hover, palette::yellowDark, palette::black},
        {true, State::pressed, palette::silver, palette::black},
        {true, State::disabled, palette::grayDarker, palette::gray},
        {false, State::normal, palette::grayDark, palette::silver},
        {false, State::hover, palette::grayMedium, palette::white},
        {false, State::pressed, palette::silver, palette::black},
        {false, State::disabled, palette::grayDarker, palette::gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.primary ? "primary" : "secondary") << " state "
                                        << static_cast<int>(c.state));
        std::unique_ptr<QPushButton> button(makeButton(QStringLiteral("IHHI"), c.primary));
        enter(*button, c.state);
        const QImage image = picture(*button);
        // (2,12) lies near the left edge at mid height and (62,1) near the top at mid width, both
        // on the background. The text is sought in the box from (20,3) to (103,20).
        EXPECT_TRUE(sameColour(image.pixelColor(2, 12), rgb(c.background)));
        EXPECT_TRUE(sameColour(image.pixelColor(62, 1), rgb(c.background)));
        EXPECT_TRUE(drawnIn(image, QRect(20, 3, 84, 18), rgb(c.background), rgb(c.text)));
    }
}

TEST(Buttons, DisabledPrimaryAndSecondaryLookTheSame) {
    std::unique_ptr<QPushButton> primary(makeButton(QString(), true));
    std::unique_ptr<QPushButton> secondary(makeButton(QString(), false));
    // The enabled pictures differ, so the equality after disabling is a real check.
    EXPECT_NE(picture(*primary), picture(*secondary));
    primary->setEnabled(false);
    secondary->setEnabled(false);
    EXPECT_EQ(picture(*primary), picture(*secondary));
}

// Shows `child` on a dark window that has keyboard focus to give.
struct FocusStage {
    QWidget window;
    FocusStage() {
        window.resize(200, 80);
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, rgb(palette::grayDarkest));
        window.setPalette(colours);
    }
    bool show() { return showActive(window); }
};

TEST(Buttons, FocusOutlineOnlyForKeyboardFocus) {
    FocusStage stage;
    QPushButton* button = makeButton(QStringLiteral("Next"), true, &stage.window);
    QPushButton* other = makeButton(QStringLiteral("Back"), false, &stage.window);
    button->move(20, 20);
    other->move(20, 50);
    ASSERT_TRUE(stage.show());

    // Samples 2 pixels left of the button's left edge at mid height, where the outline would be
    // drawn.
    auto outlinePixel = [&] { return picture(stage.window).pixelColor(20 - 2, 20 + 12); };
    other->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const QColor ground = outlinePixel();
    // With mouse focus on the other button, this spot shows only the window's ground colour.
    EXPECT_TRUE(sameColour(ground, rgb(palette::grayDarkest)));

    // Tab from the other button: focus moved by the keyboard.
    QTest::keyClick(other, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(sameColour(outlinePixel(), rgb(palette::yellowBright)));
    // The outline lies outside the button with a one-pixel gap.
    EXPECT_TRUE(sameColour(picture(stage.window).pixelColor(20 - 1, 20 + 12), ground));

    button->move(40, 20); // the outline follows the button
    QApplication::processEvents();
    EXPECT_TRUE(
        sameColour(picture(stage.window).pixelColor(40 - 2, 20 + 12), rgb(palette::yellowBright)));
    button->move(20, 20);

    // A second Tab moves focus back to `other`, and the outline leaves `button`.
    QTest::keyClick(button, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(other->hasFocus());
    EXPECT_TRUE(sameColour(outlinePixel(), ground));

    // Focus put somewhere by the program keeps the look the last input left: still drawn.
    button->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(sameColour(outlinePixel(), rgb(palette::yellowBright)));

    other->setFocus(Qt::MouseFocusReason);
    // Focus given by the mouse clears the keyboard look. Focus goes to `other` first so that
    // `button` receives a fresh focus change.
    button->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(sameColour(outlinePixel(), ground));
}

struct RadioStage {
    QWidget window;
    QRadioButton* radio;
    RadioStage()
        : radio(makeRadioButton(QStringLiteral("IHHI"), &window)) {
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, rgb(palette::grayDarkest));
        window.setPalette(colours);
        radio->adjustSize();
        window.resize(radio->size());
    }
    QRect indicator() const {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    }
};

TEST(RadioButtons, LabelRingAndDotFollowTheState) {
    struct Case {
        bool checked;
        State state;
        QRgb label;
        QRgb ring;
        QRgb centre;
    };
    const Case cases[] = {
        {false, State::normal, palette::grayText, palette::radioRing, palette::radioRing},
        {false, State::hover, palette::white, palette::grayMediumAlt, palette::grayMediumAlt},
        {false, State::pressed, palette::white, palette::silver, palette::silver},
        {false, State::disabled, palette::grayDarker, palette::grayDarker, palette::grayDarker},
        {true, State::normal, palette::white, palette::radioRing, palette::white},
        {true, State::hover, palette::white, palette::grayMediumAlt, palette::white},
        {true, State::pressed, palette::white, palette::silver, palette::white},
        {true, State::disabled, palette::grayDarker, palette::grayDarker, palette::grayDark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.checked ? "checked" : "unchecked") << " state "
                                        << static_cast<int>(c.state));
        RadioStage stage;
        stage.radio->setChecked(c.checked);
        enter(*stage.radio, c.state);
        const QImage image = picture(stage.window);
        const QRect indicator = stage.indicator();
        // The ring is 16 by 16, so its centre is at (8,8) from the indicator's top left, and 6
        // pixels left of that lies on the ring's stroke.
        ASSERT_EQ(indicator.size(), QSize(16, 16));
        const QPoint centre = indicator.topLeft() + QPoint(8, 8);
        EXPECT_TRUE(sameColour(image.pixelColor(centre), rgb(c.centre)));
        EXPECT_TRUE(sameColour(image.pixelColor(centre - QPoint(6, 0)), rgb(c.ring)));
        // The label area starts 4 pixels right of the indicator and runs to the picture's right
        // edge.
        const QRect label(indicator.right() + 4, 0, image.width() - indicator.right() - 4,
                          image.height());
        EXPECT_TRUE(drawnIn(image, label, rgb(palette::grayDarkest), rgb(c.label)));
    }
}

TEST(RadioButtons, KeyboardFocusTurnsTheRingYellow) {
    RadioStage stage;
    QRadioButton* other = makeRadioButton(QStringLiteral("Other"), &stage.window);
    other->move(0, 30);
    stage.window.resize(200, 60);
    ASSERT_TRUE(showActive(stage.window));
    const QRect indicator = stage.indicator();
    // The ring's 1-pixel edge is blended with what lies either side of it: yellow shows as a
    // strong tint, the grey ring as none.
    auto ringEdgeYellow = [&] {
        const QColor edge = picture(stage.window).pixelColor(indicator.left(), indicator.top() + 8);
        // Yellow has red and green well above blue, while a grey ring has all three equal, so a
        // margin of 60 on both tells them apart.
        return edge.red() - edge.blue() > 60 && edge.green() - edge.blue() > 60;
    };

    other->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(ringEdgeYellow());
    // The arrow keys move between the buttons of a group.
    QTest::keyClick(other, Qt::Key_Up);
    QApplication::processEvents();
    ASSERT_TRUE(stage.radio->hasFocus());
    EXPECT_TRUE(ringEdgeYellow());
    QTest::keyClick(stage.radio, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_TRUE(other->hasFocus());
    EXPECT_FALSE(ringEdgeYellow());
    // Mouse focus on the radio leaves the ring grey.
    stage.radio->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(ringEdgeYellow());
}

// Title-bar buttons keep a black ground and a silver glyph in every state enter() sets. Only
// setHover brightens the glyph to white.
TEST(TitleBarButtons, StayBlackAndBrightenOnlyThroughSetHover) {
    TitleBarButton minimise = makeTitleBarButton(Glyph::dash);
    TitleBarButton close = makeTitleBarButton(Glyph::cross);
    std::unique_ptr<QPushButton> ownMinimise(minimise.button), ownClose(close.button);
    // Both are 11 by 11, and the minimise button takes no focus.
    EXPECT_EQ(minimise.button->size(), QSize(11, 11));
    EXPECT_EQ(close.button->size(), QSize(11, 11));
    EXPECT_EQ(minimise.button->focusPolicy(), Qt::NoFocus);

    for (const State state : {State::normal, State::hover, State::pressed}) {
        SCOPED_TRACE(static_cast<int>(state));
        enter(*minimise.button, state);
        enter(*close.button, state);
        const QImage dash = picture(*minimise.button);
        // (5,4) lies off the dash and (5,10) on it. For the cross, the edge midpoints are off its
        // strokes, and the 3 by 3 centre holds the crossing.
        EXPECT_TRUE(sameColour(dash.pixelColor(5, 4), rgb(palette::black)));
        EXPECT_TRUE(sameColour(dash.pixelColor(5, 10), rgb(palette::silver)));
        const QImage cross = picture(*close.button);
        EXPECT_TRUE(sameColour(cross.pixelColor(5, 0), rgb(palette::black)));
        EXPECT_TRUE(sameColour(cross.pixelColor(0, 5), rgb(palette::black)));
        EXPECT_TRUE(drawnIn(cross, QRect(4, 4, 3, 3), rgb(palette::black), rgb(palette::silver)));
        EXPECT_FALSE(minimise.isHovered());
    }

    enter(*minimise.button, State::normal);
    minimise.setHover(true);
    EXPECT_TRUE(minimise.isHovered());
    TitleBarButton copy = minimise; // the host keeps copies of the record
    EXPECT_TRUE(copy.isHovered());
    const QImage lit = picture(*minimise.button);
    EXPECT_TRUE(sameColour(lit.pixelColor(5, 10), rgb(palette::white)));
    EXPECT_TRUE(sameColour(lit.pixelColor(5, 4), rgb(palette::black)));
    EXPECT_FALSE(close.isHovered());
    // Clearing hover through the copy changes what the original reports and repaints it silver.
    copy.setHover(false);
    EXPECT_FALSE(minimise.isHovered());
    EXPECT_TRUE(sameColour(picture(*minimise.button).pixelColor(5, 10), rgb(palette::silver)));
}

TEST(Fonts, EveryLanguageRendersWithoutMissingGlyphs) {
    LocalizedStrings& strings = LocalizedStrings::instance();
    // Every text of every locale, and the locale's own name, must have no missing glyphs in the
    // 12-pixel UI font as missingGlyphs reports them.
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        strings.setLocale(locale);
        const QFont font = uiFont(12);
        EXPECT_EQ(font.pixelSize(), 12);
        EXPECT_TRUE(missingGlyphs(languageDisplayName(locale), font).isEmpty())
            << languageDisplayName(locale).toStdString();
        for (int id = 0; id < textIdCount; ++id) {
            QString text = strings.text(static_cast<TextId>(id));
            text.replace(u'\n', u' ');
            EXPECT_TRUE(missingGlyphs(text, font).isEmpty())
                << "locale " << locale << " text " << id << ": " << text.toStdString();
        }
    }
    // Restores locale 0 for the tests that follow.
    strings.setLocale(0);
}

TEST(Fonts, LanguageNamesRenderInEveryUiLanguage) {
    LocalizedStrings& strings = LocalizedStrings::instance();
    // Each language's name is checked in the font chosen for that language, whatever the UI
    // language is.
    for (int ui = 0; ui < uiLocaleCount; ++ui) {
        strings.setLocale(ui);
        for (int name = 0; name < uiLocaleCount; ++name)
            EXPECT_TRUE(
                missingGlyphs(languageDisplayName(name), uiFontForLanguage(name, 12)).isEmpty())
                << "UI " << ui << ", name " << languageDisplayName(name).toStdString();
    }
    strings.setLocale(0);
}

TEST(Fonts, TheFirstInstalledFaceWithTheScriptIsChosen) {
    const QString absent = QStringLiteral("No Such Face For Lumo");
    const QString latin = QStringLiteral("Noto Sans");
    const QString japanese = QStringLiteral("Noto Sans CJK JP");
    struct Case {
        QStringList families;
        QFontDatabase::WritingSystem script;
        QString chosen;
    };
    // The first listed family that is installed and covers the script wins. The absent face is
    // skipped, a Japanese face listed first wins even for Latin, and no match or an empty list
    // gives an empty string.
    const Case cases[] = {
        {{absent, latin, japanese}, QFontDatabase::Latin, latin},
        {{absent, latin, japanese}, QFontDatabase::Cyrillic, latin},
        {{absent, latin, japanese}, QFontDatabase::Japanese, japanese},
        {{japanese, latin}, QFontDatabase::Latin, japanese},
        {{absent, latin}, QFontDatabase::Korean, {}},
        {{}, QFontDatabase::Latin, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstInstalledFamily(c.families, c.script), c.chosen)
            << c.families.join(u',').toStdString() << " / " << int(c.script);
}

// The faces the installer carries come after the system's: where the system has the face of
// the language (as here), neither the window nor a document draws with a carried one.
TEST(Fonts, HanCharactersUseTheFaceOfTheUiLanguage) {
    struct Case {
        int locale;
        const char* family;
    };
    // ja_JP, ko_KR, zh_TW, zh_CN
    const Case cases[] = {{7, "Noto Sans CJK JP"},
                          {6, "Noto Sans CJK KR"},
                          {9, "Noto Sans CJK TC"},
                          {10, "Noto Sans CJK SC"}};
    for (const Case& c : cases) {
        LocalizedStrings::instance().setLocale(c.locale);
        for (const QFont& font : {uiFont(12), documentFont(12)}) {
            // One Han character laid out on a single line must form one glyph run whose raw font
            // names the locale's face.
            QTextLayout layout(QStringLiteral("直"), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_EQ(runs.size(), 1);
            EXPECT_EQ(runs.front().rawFont().familyName(), QString::fromLatin1(c.family))
                << "locale " << c.locale;
        }
    }
    LocalizedStrings::instance().setLocale(0);
}

TEST(Pictures, EveryPictureDecodesAtItsSize) {
    struct Case {
        int id;
        QSize size;
    };
    const Case cases[] = {{130, {912, 1440}}, {131, {214, 112}}, {132, {96, 96}},
                          {133, {120, 120}},  {191, {200, 200}}, {192, {416, 416}}};
    for (const Case& c : cases) {
        // waitFor runs the coroutine to completion and returns the decoded image.
        const QImage image = QCoro::waitFor(loadPicture(c.id));
        EXPECT_EQ(image.size(), c.size) << "picture " << c.id;
    }
    EXPECT_TRUE(picturePath(192).endsWith(QStringLiteral(".gif")));
    EXPECT_TRUE(picturePath(130).endsWith(QStringLiteral(".webp")));
}

TEST(Pictures, UnknownOrBrokenPicturesGiveNullImages) {
    // Ids outside the known set, negative ones included, have no path and load as null images.
    for (const int id : {0, -130, 134, 201, 1300}) {
        EXPECT_TRUE(picturePath(id).isEmpty()) << id;
        EXPECT_TRUE(QCoro::waitFor(loadPicture(id)).isNull()) << id;
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile original(picturePath(131));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray png = original.readAll();
    // Damaged copies: no bytes, the first third of a real PNG, 4096 identical bytes, and a bare
    // GIF header. Each must decode to a null image, as must a path with no file.
    const QList<std::pair<QString, QByteArray>> files = {
        {"empty.png", {}},
        {"truncated.png", png.left(png.size() / 3)},
        {"garbage.png", QByteArray(4096, '\x5a')},
        {"header-only.gif", "GIF89a"},
    };
    for (const auto& [name, bytes] : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(QCoro::waitFor(loadPictureFile(file.fileName())).isNull())
            << name.toStdString();
    }
    EXPECT_TRUE(QCoro::waitFor(loadPictureFile(folder.filePath("absent.png"))).isNull());
}

TEST(Pictures, LabelsShowThePictureOnlyIfStillThere) {
    QLabel logo;
    logo.resize(107, 56);
    // The pixmap matches the label size times the device pixel ratio, and the label scales its
    // contents.
    showPictureWhenLoaded(&logo, 131, logo.size());
    ASSERT_TRUE(waitUntil([&] { return !logo.pixmap().isNull(); }));
    EXPECT_EQ(logo.pixmap().deviceIndependentSize(), QSizeF(107, 56));
    EXPECT_EQ(logo.pixmap().size(), QSize(107, 56) * logo.devicePixelRatioF());
    EXPECT_TRUE(logo.hasScaledContents());

    QLabel missing;
    bool gone = false;
    auto* doomed = new QLabel;
    QObject::connect(doomed, &QObject::destroyed, [&gone] { gone = true; });
    showPictureWhenLoaded(&missing, 999, {32, 32});
    showPictureWhenLoaded(doomed, 130, {32, 32});
    // doomed is deleted while its decode may still be running, and no picture may then be set on
    // it.
    delete doomed;
    // Each decode reports back through a queued event, posted before its pool task ends.
    QThreadPool::globalInstance()->waitForDone();
    // A few passes deliver the queued results. `missing` must still have no pixmap, since id 999
    // has no picture.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    EXPECT_TRUE(gone);
    EXPECT_TRUE(missing.pixmap().isNull());
}

} // namespace
} // namespace lumo::ui
