/*
 * Checks the main window's readability by measuring its rendered pixels. It covers the WCAG
 * contrast of the grey palette entries against the darkest grey, and which greys the consent page
 * and the progress caption actually paint. It also covers the spacing between wrapped lines in
 * labels and in the licence pop-up's document, the half-darkened page under an open pop-up, and
 * the alignment of the share option's ring with its first line of text. Each test builds its own
 * MainWindow, settles it with showAndSettle, grabs it to a QImage and locates widgets through
 * element and inWindow. The helpers strongest and inkRunStarts scan a rectangle of such an image
 * against a background colour.
 */
#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/eula_view.h"
#include "ui/style_builders.h"

#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb colour) {
    // Linearises one sRGB channel so that 0 maps to 0 and 255 maps to 1. Values up to 0.04045
    // follow a straight segment instead of the power curve.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Weights the linear channels by how bright each looks, so white gives 1.0 and black gives
    // 0.0.
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The ratio is the same whichever colour comes first, because the lighter luminance always goes on
// top. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
double contrast(QRgb a, QRgb b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// Lowers every channel by `step`, so for a grey, darkerBy(colour, 1) is the next darker grey.
QRgb darkerBy(QRgb colour, int step) {
    return qRgb(qRed(colour) - step, qGreen(colour) - step, qBlue(colour) - step);
}

// Each palette grey must reach its WCAG AA threshold on the darkest grey and be the least bright
// grey that does so. The `before` colour must not reach it. The 4.5:1 threshold applies to text
// and 3:1 to the non-text ring.
TEST(Contrast, GreyTextAndTheRadioRingMeetWcagAaOnTheBackground) {
    const struct {
        const char* what;
        QRgb colour;
        QRgb before;
        double needed;
    } cases[] = {
        {"grey text", palette::grayText, palette::gray, 4.5},
        {"radio ring", palette::radioRing, palette::grayDark, 3.0},
    };
    for (const auto& c : cases) {
        const double ratio = contrast(c.colour, palette::grayDarkest);
        // Prints the measured ratios so the run log shows how close each colour is to its
        // threshold. Masking with 0xFFFFFF drops the alpha byte, so each colour prints as six hex
        // digits.
        std::printf("contrast %-10s #%06X on #%06X: %.2f:1 (before #%06X: %.2f:1, AA %.1f:1)\n",
                    c.what, c.colour & 0xFFFFFF, palette::grayDarkest & 0xFFFFFF, ratio,
                    c.before & 0xFFFFFF, contrast(c.before, palette::grayDarkest), c.needed);
        EXPECT_GE(ratio, c.needed) << c.what;
        // The nearest grey that does: one step darker falls short.
        EXPECT_LT(contrast(darkerBy(c.colour, 1), palette::grayDarkest), c.needed) << c.what;
        // The `before` colour must fall short; otherwise this case could not tell the two colours
        // apart.
        EXPECT_LT(contrast(c.before, palette::grayDarkest), c.needed) << c.what;
    }
}

// The pixel of `area` that lies furthest from the background: where a text or a stroke
// reaches its own colour.
QColor strongest(const QImage& image, const QRect& area, QRgb background) {
    // Starting with best at -1 means the first pixel always replaces the background. An empty area
    // therefore returns the background itself.
    QColor found = QColor::fromRgba(background);
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The distance is the sum of the absolute channel differences. A pixel of (40,40,40)
            // on (30,30,30) scores 30.
            const int distance = std::abs(pixel.red() - qRed(background)) +
                                 std::abs(pixel.green() - qGreen(background)) +
                                 std::abs(pixel.blue() - qBlue(background));
            if (distance > best) {
                best = distance;
                found = pixel;
            }
        }
    return found;
}

bool near(const QColor& actual, QRgb expected, int tolerance = 3) {
    return std::abs(actual.red() - qRed(expected)) <= tolerance &&
           std::abs(actual.green() - qGreen(expected)) <= tolerance &&
           std::abs(actual.blue() - qBlue(expected)) <= tolerance;
}

// Opens the consent question, grabs the window and checks the colours actually painted. It then
// switches to the progress view and checks the caption there.
TEST(Contrast, TheGreyTextsAndRingsAreDrawnInTheReadableGreys) {
    MainWindow window;
    window.setSiteAddress(u"http://127.0.0.1:1"_s);
    showAndSettle(window);
    Outcome<bool> consent;
    record(window.askIfUserAgreeShareData(), consent);
    showAndSettle(window);
    // One grab serves every check below, so all of them see the same painted state.
    const QImage image = window.grab().toImage();
    const auto area = [&window](const char* name) {
        // Maps a named element's geometry into window coordinates so it can index the grabbed
        // image.
        return inWindow(window, element(window, name));
    };

    // The share text holds its yellow link; the decide-later label is grey at rest.
    for (const char* text : {"detailsText", "laterRadio"}) {
        SCOPED_TRACE(text);
        // The strongest pixel of a grey label is where a glyph stroke reaches full coverage, so it
        // should equal grayText within 3 per channel.
        EXPECT_TRUE(near(strongest(image, area(text), palette::grayDarkest), palette::grayText))
            << strongest(image, area(text), palette::grayDarkest).name().toStdString();
    }
    // Neither answer chosen nor outlined: both rings plain, no dot, no yellow.
    for (const char* radio : {"shareRadio", "laterRadio"}) {
        SCOPED_TRACE(radio);
        auto* button = element<QRadioButton>(window, radio);
        ASSERT_TRUE(button->isVisible());
        EXPECT_FALSE(button->isChecked());
        const QRect ring = area(radio);
        QStyleOptionButton option;
        option.initFrom(button);
        // The style's indicator rectangle is relative to the button; translating it by the
        // button's window position places it in the grab.
        const QRect indicator =
            button->style()
                ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
                .translated(ring.topLeft());
        // With nothing checked, the centre pixel shows the ring colour rather than a dot.
        EXPECT_TRUE(near(image.pixelColor(indicator.center()), palette::radioRing));
        // The left edge of the indicator falls on the anti-aliased ring stroke, hence the wider
        // tolerance of 40.
        EXPECT_TRUE(near(image.pixelColor(indicator.left(), indicator.center().y()),
                         palette::radioRing, 40));
    }

    // Even at 0 per cent the progress view shows its caption, and the caption must also be drawn
    // in grayText.
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
    showAndSettle(window);
    const QImage progress = window.grab().toImage();
    EXPECT_TRUE(near(strongest(progress, area("progressCaption"), palette::grayDarkest),
                     palette::grayText));
}

// The rows of `area` that hold ink of `colour`, as runs: where each line of text starts.
std::vector<int> inkRunStarts(const QImage& image, const QRect& area, QRgb background) {
    // Scans rows from top to bottom. A row counts as ink when any pixel differs from the
    // background by more than 60 in summed channel differences, and a start is recorded only where
    // a blank row is followed by an ink row.
    std::vector<int> starts;
    bool inInk = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        // The inner loop stops at the first ink pixel, since one pixel is enough to mark the row.
        for (int x = area.left(); x <= area.right() && !ink; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ink = std::abs(pixel.red() - qRed(background)) +
                      std::abs(pixel.green() - qGreen(background)) +
                      std::abs(pixel.blue() - qBlue(background)) >
                  60;
        }
        if (ink && !inInk)
            starts.push_back(y);
        inInk = ink;
    }
    return starts;
}

// Fills each label with text that wraps and checks that consecutive ink starts are exactly one
// line height apart. It also checks that heightForWidth reports the line count times that height;
// for example, 3 lines of 18 give 54.
TEST(LineHeights, TitleCaptionAndPercentageLinesStandTheirHeightApart) {
    MainWindow window;
    showAndSettle(window);
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 10);
    // Lines of capitals only, so every line's ink starts at the same height in its line.
    const QString capitals = u"HHHHHHHH "_s.repeated(24).trimmed();
    const struct {
        const char* label;
        int lineHeight;
    } cases[] = {{"pageTitle", 20}, {"progressCaption", 18}, {"progressPercentText", 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = element<QLabel>(window, c.label);
        label->setText(capitals);
        showAndSettle(window);
        const QImage image = window.grab().toImage();
        const std::vector<int> starts =
            inkRunStarts(image, visibleInWindow(window, label), palette::grayDarkest);
        // Fewer than two runs leave no spacing to measure.
        ASSERT_GE(starts.size(), 2u) << "the text wraps";
        for (std::size_t line = 1; line < starts.size(); ++line)
            EXPECT_EQ(starts[line] - starts[line - 1], c.lineHeight) << "line " << line;
        EXPECT_EQ(label->heightForWidth(label->width()), int(starts.size()) * c.lineHeight);
    }
}

// Opens the licence pop-up and measures the laid-out y distance between consecutive lines inside
// each paragraph block. Lines from different blocks are never paired, so paragraph spacing plays
// no part.
TEST(LineHeights, DocumentLinesOfThePopUpsAreSixteenPixelsApart) {
    MainWindow window;
    showAndSettle(window);
    auto* licence = window.findChild<EulaView*>(u"eulaView"_s);
    ASSERT_NE(licence, nullptr);
    licence->open();
    showAndSettle(window);
    QTextBrowser* browser = licence->documentText();
    int checked = 0;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Blocks with no layout or with a single line add nothing to `checked`.
        for (int line = 1; layout && line < layout->lineCount(); ++line, ++checked)
            EXPECT_DOUBLE_EQ(layout->lineAt(line).y() - layout->lineAt(line - 1).y(), 16);
    }
    EXPECT_GT(checked, 10) << "paragraphs of several lines";
}

// The page under a pop-up is hidden from Tab and assistive tools but still shows, as it was,
// under the half-black veil.
TEST(PopUps, ThePageStillShowsDarkenedUnderTheVeil) {
    MainWindow window;
    window.setSiteAddress(u"http://127.0.0.1:1"_s);
    showAndSettle(window);
    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    showAndSettle(window);
    // Three spots are sampled before the pop-up opens: just inside the next button's bottom right
    // corner, just inside the agreement note, and a point within the content rectangle used below.
    const QPoint spots[] = {
        inWindow(window, element(window, "nextButton")).bottomRight() - QPoint(4, 4),
        inWindow(window, element(window, "agreementNote")).topLeft() + QPoint(2, 2),
        {304 + 20, 40 + 200},
    };
    const QImage before = window.grab().toImage();
    auto* licence = window.findChild<EulaView*>(u"eulaView"_s);
    licence->open();
    showAndSettle(window);
    EXPECT_FALSE(element(window, "pagePanel")->isVisible());
    const QImage under = window.grab().toImage();
    for (const QPoint& spot : spots) {
        SCOPED_TRACE(testing::Message() << spot.x() << "," << spot.y());
        const QColor was = before.pixelColor(spot);
        const QColor is = under.pixelColor(spot);
        // A half-black veil halves each channel, so 200 becomes 100, within 2 for rounding.
        EXPECT_NEAR(is.red(), was.red() / 2, 2);
        EXPECT_NEAR(is.green(), was.green() / 2, 2);
        EXPECT_NEAR(is.blue(), was.blue() / 2, 2);
    }
    licence->close();
    showAndSettle(window);
    // The content area as it was (the banner beside it may have arrived meanwhile).
    const QRect content(304, 40, 576, 480);
    // Closing the pop-up must restore the content rectangle pixel for pixel.
    EXPECT_EQ(window.grab().toImage().copy(content), before.copy(content));
}

TEST(ShareOption, TheRingIsLevelWithTheFirstLineOfItsText) {
    // Each locale gets its own window, text and layout, and the ring must line up in each.
    for (int locale : {0, 7, 8}) {
        SCOPED_TRACE(locale);
        EnglishAfterwards english;
        LocalizedStrings::instance().setLocale(locale);
        MainWindow window;
        showAndSettle(window);
        Outcome<bool> consent;
        record(window.askIfUserAgreeShareData(), consent);
        showAndSettle(window);
        const QImage image = window.grab().toImage();
        const QRect radio = inWindow(window, element(window, "shareRadio"));
        auto* text = element<LinkedTextBlock>(window, "shareText");
        const QRect textArea = inWindow(window, text);

        // The ring's rows, from its pixels.
        int ringTop = -1, ringBottom = -1;
        // Scans the radio's centre column from 8 rows above its rectangle to 8 rows below it. The
        // first and last rows matching radioRing within a tolerance of 6 bound the ring.
        for (int y = radio.top() - 8; y <= radio.bottom() + 8; ++y)
            if (near(image.pixelColor(radio.center().x(), y), palette::radioRing, 6)) {
                if (ringTop < 0)
                    ringTop = y;
                ringBottom = y;
            }
        ASSERT_GE(ringTop, 0);
        // Counting both end rows, the ring must span 16 pixels.
        EXPECT_EQ(ringBottom - ringTop + 1, 16);
        // The first line of the text, from its layout and from its ink.
        const QRect firstLine = text->firstLineRect().translated(textArea.topLeft());
        // The +1 counts the bottom row: rows 100 to 115 give a middle of 108, the same as a line
        // with top 100 and height 16.
        const double ringMiddle = (ringTop + ringBottom + 1) / 2.0;
        const double lineMiddle = firstLine.top() + firstLine.height() / 2.0;
        EXPECT_LE(std::abs(ringMiddle - lineMiddle), 1.0)
            << "ring " << ringTop << "-" << ringBottom << ", line " << firstLine.top() << "+"
            << firstLine.height();
        // Ink is looked for only within the first line's rows, across the full width of the text.
        const std::vector<int> ink = inkRunStarts(
            image, QRect(textArea.left(), firstLine.top(), textArea.width(), firstLine.height()),
            palette::grayDarkest);
        ASSERT_FALSE(ink.empty());
        // The first ink row may start up to 2 rows above the ring's top, and it must begin above
        // the ring's middle.
        EXPECT_GE(ink.front(), ringTop - 2) << "the words start no higher than the ring";
        EXPECT_LT(ink.front(), ringMiddle);
    }
}

} // namespace
} // namespace lumo::ui
