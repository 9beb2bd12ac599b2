/*
 * Tests RelativePanel placement. Each child gets relations through a place(child) chain, either to
 * the panel's edges and centre or to a sibling's margin box, and updateLayout sets its geometry. A
 * test calls the fixture's layout(), which handles pending events before updateLayout, and then
 * reads the geometry back. The cases cover edge and centre alignment, stretching between two
 * edges, hidden and deleted siblings, heights of wrapping labels, nested panels, and relations
 * added in any order. They also cover the logic_error thrown for relations to the child itself, to
 * a stranger, to null, or forming a circle.
 */
#include "ui/relative_panel.h"

#include <QApplication>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace lumo::ui {
namespace {

// A child with a fixed natural size, like a button.
QWidget* box(RelativePanel& panel, int width, int height) {
    // The child is parented to the panel. Its fixed size makes its minimum and maximum equal, so
    // the panel cannot stretch it unless a test lifts those limits.
    auto* widget = new QWidget(&panel);
    widget->setFixedSize(width, height);
    return widget;
}

struct PanelFixture {
    // Each fixture owns a fresh 400 by 300 panel, so no case leaves children behind for the next
    // one.
    std::unique_ptr<RelativePanel> panel = std::make_unique<RelativePanel>();
    PanelFixture() { panel->resize(400, 300); }
    void layout() {
        // Pending events are handled before the explicit updateLayout, so the layout sees each
        // widget's current state.
        QApplication::processEvents();
        panel->updateLayout();
    }
};

struct PlacementCase {
    const char* name;
    // Places `child` (40 x 20) in a 400 x 300 panel that already holds `anchor`
    // (100 x 50 at (10, 20), margins (10, 20, 10, 10): its margin box is (0, 0)-(120, 80)).
    std::function<void(RelativePanel&, QWidget* anchor, QWidget* child)> place;
    QRect expected;
};

// Every case starts from the same anchor, whose margin box is 10+100+10 = 120 wide and 20+50+10 =
// 80 tall.
TEST(RelativePanel, PlacesChildrenByTheirMarginBoxes) {
    const PlacementCase cases[] = {
        {"panel top left with margin",
         [](RelativePanel& p, QWidget*, QWidget* c) {
             p.place(c).alignLeftWithPanel().alignTopWithPanel().margin(5, 6, 0, 0);
         },
         {5, 6, 40, 20}},
        {"panel bottom right with margin",
         [](RelativePanel& p, QWidget*, QWidget* c) {
             // The right and bottom panel edges less the margins give 400-16-40 = 344 and
             // 300-32-20 = 248.
             p.place(c).alignRightWithPanel().alignBottomWithPanel().margin(0, 0, 16, 32);
         },
         {344, 248, 40, 20}},
        {"centred in panel",
         [](RelativePanel& p, QWidget*, QWidget* c) {
             // Centring gives (400-40)/2 = 180 across and (300-20)/2 = 140 down.
             p.place(c).centerHorizontallyInPanel().centerVerticallyInPanel();
         },
         {180, 140, 40, 20}},
        {"no relation sits at the top left",
         [](RelativePanel& p, QWidget*, QWidget* c) { p.place(c).margin(3, 4, 0, 0); },
         {3, 4, 40, 20}},
        {"below and right of a sibling's margin box",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             // The child's margin box starts where the anchor's ends, so x = 120+1 and y = 80+2.
             p.place(c).below(a).rightOf(a).margin(1, 2, 0, 0);
         },
         {121, 82, 40, 20}},
        {"above and left of a sibling's margin box",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             // The child ends where the anchor's margin box starts, at (0,0), so it lands at
             // negative coordinates (-40,-20).
             p.place(c).above(a).leftOf(a).margin(0, 0, 0, 0);
         },
         {-40, -20, 40, 20}},
        {"aligned with a sibling's left and top margin edges",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             p.place(c).alignLeftWith(a).alignTopWith(a).margin(7, 8, 0, 0);
         },
         {7, 8, 40, 20}},
        {"aligned with a sibling's right and bottom margin edges",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             // The anchor's right and bottom margin edges at 120 and 80, less the child's size,
             // give (80, 60).
             p.place(c).alignRightWith(a).alignBottomWith(a);
         },
         {80, 60, 40, 20}},
        {"centred on a sibling",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             // The anchor's margin-box centre is (60, 40), so the centred child starts at (60-20,
             // 40-10).
             p.place(c).alignHorizontalCenterWith(a).alignVerticalCenterWith(a);
         },
         {40, 30, 40, 20}},
        {"stretched between the panel's sides",
         [](RelativePanel& p, QWidget*, QWidget* c) {
             // Lifting the fixed size lets opposite relations stretch the child: 400-10-30 = 360
             // wide and 300-20-40 = 240 tall.
             c->setMinimumSize(0, 0);
             c->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
             p.place(c)
                 .alignLeftWithPanel()
                 .alignRightWithPanel()
                 .alignTopWithPanel()
                 .alignBottomWithPanel()
                 .margin(10, 20, 30, 40);
         },
         {10, 20, 360, 240}},
        {"stretched from a sibling to the panel",
         [](RelativePanel& p, QWidget* a, QWidget* c) {
             c->setMinimumWidth(0);
             c->setMaximumWidth(QWIDGETSIZE_MAX);
             // From the anchor's right margin edge at 120 to the panel's right edge at 400 gives a
             // width of 280. With no vertical relation, the child stays at y 0.
             p.place(c).rightOf(a).alignRightWithPanel();
         },
         {120, 0, 280, 20}},
        {"a fixed size between two edges sits in the middle",
         [](RelativePanel& p, QWidget*, QWidget* c) {
             // Both horizontal edges are set but the width stays fixed at 40, so the child is
             // centred in the span: (400-40)/2 = 180.
             p.place(c).alignLeftWithPanel().alignRightWithPanel();
         },
         {180, 0, 40, 20}},
    };
    for (const PlacementCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PanelFixture fixture;
        QWidget* anchor = box(*fixture.panel, 100, 50);
        fixture.panel->place(anchor).alignLeftWithPanel().alignTopWithPanel().margin(10, 20, 10,
                                                                                     10);
        QWidget* child = box(*fixture.panel, 40, 20);
        testCase.place(*fixture.panel, anchor, child);
        fixture.layout();
        // The anchor must keep its place whatever relations the child is given.
        EXPECT_EQ(anchor->geometry(), QRect(10, 20, 100, 50));
        EXPECT_EQ(child->geometry(), testCase.expected);
    }
}

TEST(RelativePanel, AHiddenChildTakesNoSpaceAndItsDependantsMoveUp) {
    PanelFixture fixture;
    QWidget* first = box(*fixture.panel, 50, 30);
    QWidget* second = box(*fixture.panel, 50, 30);
    fixture.panel->place(first).alignTopWithPanel().margin(0, 10, 0, 10);
    fixture.panel->place(second).below(first);
    fixture.layout();
    // The offset is the first child's margin box bottom: 10+30+10.
    EXPECT_EQ(second->y(), 50);

    first->hide();
    fixture.layout();
    // The hidden sibling takes no space, so `second` falls back to the panel's top.
    EXPECT_EQ(second->y(), 0);
    first->show();
    fixture.layout();
    EXPECT_EQ(second->y(), 50);
}

TEST(RelativePanel, WrappingTextTakesItsHeightFromItsWidth) {
    PanelFixture fixture;
    auto* label = new QLabel(fixture.panel.get());
    label->setWordWrap(true);
    label->setText(QStringLiteral("word ").repeated(200).trimmed());
    auto* after = box(*fixture.panel, 10, 10);
    fixture.panel->place(label).alignLeftWithPanel().alignRightWithPanel().margin(20, 0, 20, 0);
    fixture.panel->place(after).below(label);
    fixture.layout();
    // The label spans the panel less its 20-pixel margins: 400-20-20 = 360.
    EXPECT_EQ(label->width(), 360);
    // The height comes from heightForWidth at the laid-out width, which for 200 words exceeds
    // three lines.
    EXPECT_EQ(label->height(), label->heightForWidth(360));
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
    // The following child starts on the row just below the label's last row.
    EXPECT_EQ(after->y(), label->geometry().bottom() + 1);

    // A short wrapping text on one side keeps its natural width and stays on one line.
    auto* shortLabel = new QLabel(QStringLiteral("Short text"), fixture.panel.get());
    shortLabel->setWordWrap(true);
    fixture.panel->place(shortLabel).alignRightWithPanel().alignBottomWithPanel();
    fixture.layout();
    // Aligned only to the right, the label keeps its natural width instead of taking the panel's.
    EXPECT_LT(shortLabel->width(), 200);
    // 399 is the panel's last column, since a width of 400 runs from 0 to 399.
    EXPECT_EQ(shortLabel->geometry().right(), 399);
    EXPECT_LE(shortLabel->height(), shortLabel->fontMetrics().height() + 2);

    // A limit on its width makes it wrap instead.
    auto* limited = new QLabel(QStringLiteral("word ").repeated(40).trimmed(), fixture.panel.get());
    limited->setWordWrap(true);
    // maxWidth caps the width at 100, which pushes 40 words onto more than five lines.
    fixture.panel->place(limited).alignLeftWithPanel().maxWidth(100);
    fixture.layout();
    EXPECT_EQ(limited->width(), 100);
    EXPECT_GT(limited->height(), 5 * limited->fontMetrics().height());
}

// The inner panel sizes itself from its children's margin boxes. Its width of 120 comes from
// `wide`, its height is 30+20+5+10 = 65, and it is centred at (400-120)/2 = 140.
TEST(RelativePanel, ANestedPanelMeasuresItsChildren) {
    PanelFixture fixture;
    auto* inner = new RelativePanel(fixture.panel.get());
    QWidget* top = box(*inner, 80, 20);
    QWidget* wide = box(*inner, 120, 10);
    inner->place(top).alignTopWithPanel().centerHorizontallyInPanel().margin(0, 30, 0, 5);
    inner->place(wide).below(top).alignHorizontalCenterWith(top);
    fixture.panel->place(inner).centerHorizontallyInPanel().alignTopWithPanel();
    fixture.layout();

    EXPECT_EQ(inner->geometry(), QRect(140, 0, 120, 65));
    // Centred in the 120-wide inner panel at (120-80)/2 = 20, with its top margin putting it at y
    // 30.
    EXPECT_EQ(top->geometry(), QRect(20, 30, 80, 20));
    // Below top's margin box bottom at 30+20+5 = 55. Centred on top's centre at x 60, it starts at
    // 60-60 = 0.
    EXPECT_EQ(wide->geometry(), QRect(0, 55, 120, 10));
}

TEST(RelativePanel, ResolvesSiblingsBeforeTheChildrenPlacedAgainstThem) {
    PanelFixture fixture;
    QWidget* early = box(*fixture.panel, 40, 20);
    fixture.panel->place(early).alignTopWithPanel();
    QWidget* anchor = box(*fixture.panel, 100, 20);
    fixture.panel->place(anchor).alignLeftWithPanel();
    QWidget* follower = box(*fixture.panel, 50, 20);
    fixture.panel->place(follower).rightOf(anchor);
    // A relation added later to a child placed first.
    fixture.panel->place(early).leftOf(follower);
    fixture.layout();
    // anchor covers 0 to 100, so follower starts at 100, and early, 40 wide, ends there: 100-40 =
    // 60.
    EXPECT_EQ(follower->x(), 100);
    EXPECT_EQ(early->x(), 60);

    // A new relation for an edge replaces the old one; the dependants follow.
    fixture.panel->place(anchor).alignRightWithPanel();
    fixture.layout();
    EXPECT_EQ(anchor->x(), 150);
    EXPECT_EQ(follower->x(), 250);
    EXPECT_EQ(early->x(), 210);
}

// Each bad relation throws logic_error as soon as it is added, with no layout run.
TEST(RelativePanel, RefusesRelationsThatCannotBeResolved) {
    PanelFixture fixture;
    QWidget* first = box(*fixture.panel, 10, 10);
    QWidget* second = box(*fixture.panel, 10, 10);
    QWidget* third = box(*fixture.panel, 10, 10);
    RelativePanel other;
    QWidget* stranger = box(other, 10, 10);
    other.place(stranger);
    fixture.panel->place(first);
    fixture.panel->place(second).below(first);
    fixture.panel->place(third).below(second);

    // A child cannot be placed against itself.
    EXPECT_THROW(fixture.panel->place(first).below(first), std::logic_error);
    // third is below second, which is below first, so placing first below third would close a
    // circle.
    EXPECT_THROW(fixture.panel->place(first).below(third), std::logic_error);
    // stranger belongs to another panel, so it cannot anchor a child of this one.
    EXPECT_THROW(fixture.panel->place(first).rightOf(stranger), std::logic_error);
    EXPECT_THROW(fixture.panel->place(first).rightOf(nullptr), std::logic_error);
    // The other axis has no circle.
    EXPECT_NO_THROW(fixture.panel->place(first).rightOf(third));
    // The circle error's message must contain the word "circle".
    try {
        // Placing first above third closes the same vertical chain as below(third) did.
        fixture.panel->place(first).above(third);
        ADD_FAILURE() << "a circle was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("circle"), std::string::npos) << error.what();
    }
}

TEST(RelativePanel, ARemovedSiblingNoLongerAnchorsItsDependants) {
    PanelFixture fixture;
    QWidget* anchor = box(*fixture.panel, 100, 20);
    fixture.panel->place(anchor).alignRightWithPanel();
    QWidget* follower = box(*fixture.panel, 50, 20);
    fixture.panel->place(follower).leftOf(anchor).alignTopWithPanel();
    fixture.layout();
    // anchor sits at 400-100 = 300, and follower, 50 wide, sits left of it at 250.
    EXPECT_EQ(follower->x(), 250);

    delete anchor;
    fixture.layout();
    // With its anchor deleted, follower has no horizontal relation left and returns to x 0.
    EXPECT_EQ(follower->x(), 0);

    // After deleteChildren no child widget remains, and a layout of the empty panel must still
    // run.
    fixture.panel->deleteChildren();
    EXPECT_TRUE(fixture.panel->findChildren<QWidget*>().isEmpty());
    fixture.layout();
}

} // namespace
} // namespace lumo::ui
