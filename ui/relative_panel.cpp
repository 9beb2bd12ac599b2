/*
 * Lays out a panel's direct children by relations rather than a grid or box layout. place()
 * registers a child, and the Placement it returns records anchors: each child's start, centre or
 * end line on each axis is tied to the panel's edges or centre, or to a sibling's margin box, and
 * a margin can be added. Each setter posts one LayoutRequest; handling it solves the horizontal
 * axis, then the vertical, in dependency order, and gives every shown child its rectangle. Nested
 * panels are placed within the same pass. sizeHint and heightForWidth reuse the solver with an
 * unknown extent to measure the span the children need.
 */
#include "ui/relative_panel.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lumo::ui {

namespace {

enum Axis { horizontal = 0, vertical = 1 };
// The line of the target an anchor points at. Slot, below, is which of the child's own lines is
// tied to it: below() ties the child's start slot to the sibling's end line.
enum class Line { start, center, end };
enum class Slot { start, center, end };

// With kind none the slot is unset. The sibling is a QPointer, so it becomes null when that widget
// is deleted, and lineOf then treats the anchor as absent.
struct Anchor {
    enum class Kind { none, panel, sibling };
    Kind kind = Kind::none;
    QPointer<QWidget> sibling;
    Line line = Line::start;
};

struct AxisRules {
    Anchor start;
    Anchor center;
    Anchor end;

    // Maps the int slot that Placement casts to a Slot onto one of the three anchors.
    Anchor& at(Slot slot) {
        return slot == Slot::start ? start : slot == Slot::center ? center : end;
    }
};

// One entry per placed child, in placement order. Its index matches the index of the Solved
// vector. The child pointer nulls on deletion, and solve() drops such entries first.
struct Rules {
    QPointer<QWidget> child;
    AxisRules axes[2];
    QMargins margin;
};

// One extent of the panel; nullopt while measuring what the panel would need.
using Extent = std::optional<int>;

// content is the rectangle handed to setGeometry. The box adds the margins, and siblings anchor to
// the box, so the margins of two neighbours add up.
struct Solved {
    QRect content;
    // Margin box along each axis: [start, end).
    int boxStart[2] = {0, 0};
    int boxEnd[2] = {0, 0};
};

// Used only in exception messages: the object name, or the class name when that is empty.
QString describe(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(null)");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The width a wrapping label needs to show its longest line unwrapped.
int unwrappedLabelWidth(const QLabel& label) {
    // Rich text is laid out in a QTextDocument without margins to find its ideal width. Plain text
    // takes the widest of its '\n'-separated lines.
    const QString text = label.text();
    qreal textWidth = 0;
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        textWidth = document.idealWidth();
    } else {
        const QFontMetricsF metrics(label.font());
        for (const QString& line : text.split(QLatin1Char('\n')))
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    const QMargins frame = label.contentsMargins();
    // A negative indent (QLabel's default) counts as none here. Worked: a text width of 24.3 with
    // no frame, margin or indent gives ceil 25 + 2 = 27.
    int indent = label.indent() > 0 ? label.indent() : 0;
    // A little slack: the text layout rounds advances differently from the metrics.
    return static_cast<int>(std::ceil(textWidth)) + 2 + frame.left() + frame.right() +
           2 * label.margin() + indent;
}

// The upper bound is raised to the minimum when the maximum is smaller, because std::clamp
// requires lower <= upper.
int boundedWidth(const QWidget& widget, int value) {
    return std::clamp(value, widget.minimumWidth(),
                      std::max(widget.minimumWidth(), widget.maximumWidth()));
}

int boundedHeight(const QWidget& widget, int value) {
    return std::clamp(value, widget.minimumHeight(),
                      std::max(widget.minimumHeight(), widget.maximumHeight()));
}

// Order of answers: a fixed width, a wrapping label's unwrapped width, then the size hint. The
// result is bounded by the limits, then capped by the room available but never below the minimum.
// Worked: hint 300, available 200, minimum 50 gives 200; with available -10 it gives 50.
int naturalWidth(const QWidget& widget, std::optional<int> available) {
    int width = 0;
    // A fixed width is the answer; asking the size hint could load a font for nothing.
    if (widget.minimumWidth() == widget.maximumWidth())
        width = widget.minimumWidth();
    else if (auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap())
        width = unwrappedLabelWidth(*label);
    else
        width = std::max(0, widget.sizeHint().width());
    width = boundedWidth(widget, width);
    if (available)
        width = std::min(width, std::max(*available, widget.minimumWidth()));
    return width;
}

// Takes the width already solved for the child. A negative heightForWidth means "none", so the
// size hint is used instead.
int naturalHeight(const QWidget& widget, int width) {
    if (widget.minimumHeight() == widget.maximumHeight())
        return widget.minimumHeight();
    int height = -1;
    if (widget.hasHeightForWidth())
        height = widget.heightForWidth(width);
    if (height < 0)
        height = widget.sizeHint().height();
    return boundedHeight(widget, std::max(0, height));
}

int lowerLimit(const QWidget& widget, Axis axis) {
    return axis == horizontal ? widget.minimumWidth() : widget.minimumHeight();
}

int upperLimit(const QWidget& widget, Axis axis) {
    return axis == horizontal ? widget.maximumWidth() : widget.maximumHeight();
}

} // namespace

struct RelativePanel::Private {
    std::vector<Rules> rules;
    // The layout pass this panel was last placed in, and at what size.
    quint64 pass = 0;
    // Starts at -1 x -1 so the first resize always lays out.
    QSize placedSize{-1, -1};

    int indexOf(const QWidget* child) const {
        for (std::size_t index = 0; index < rules.size(); ++index)
            if (rules[index].child == child)
                return static_cast<int>(index);
        return -1;
    }

    // Throws for a child never placed, or whose entry was forgotten after removal. Placement
    // setters rely on this.
    Rules& rulesOf(QWidget& child) {
        const int index = indexOf(&child);
        if (index < 0)
            throw std::logic_error("RelativePanel: " + describe(&child).toStdString() +
                                   " is not placed in this panel");
        return rules[static_cast<std::size_t>(index)];
    }

    // Called with nullptr, this drops only entries whose child was deleted.
    void forget(const QObject* child) {
        std::erase_if(rules, [child](const Rules& entry) {
            return !entry.child || entry.child.data() == child;
        });
    }

    // Whether `from` depends, directly or through other children, on `to` along `axis`.
    bool dependsOn(const QWidget* from, const QWidget* to, Axis axis) const {
        // Depth-first walk with an explicit stack over sibling anchors on one axis only. seen
        // stops revisits when several children share a target.
        std::vector<const QWidget*> pending{from};
        std::vector<const QWidget*> seen;
        while (!pending.empty()) {
            const QWidget* current = pending.back();
            pending.pop_back();
            if (current == to)
                return true;
            if (std::find(seen.begin(), seen.end(), current) != seen.end())
                continue;
            seen.push_back(current);
            const int index = indexOf(current);
            if (index < 0)
                continue;
            const AxisRules& axisRules = rules[static_cast<std::size_t>(index)].axes[axis];
            for (const Anchor* anchor : {&axisRules.start, &axisRules.center, &axisRules.end})
                if (anchor->kind == Anchor::Kind::sibling && anchor->sibling)
                    pending.push_back(anchor->sibling.data());
        }
        return false;
    }

    // Indices of the placed siblings this child is anchored to on `axis`. Deleted siblings,
    // siblings moved to another parent and siblings not placed here are skipped, matching what
    // lineOf ignores.
    std::vector<int> siblingsOf(int index, Axis axis, const QWidget* panel) const {
        std::vector<int> result;
        const AxisRules& axisRules = rules[static_cast<std::size_t>(index)].axes[axis];
        for (const Anchor* anchor : {&axisRules.start, &axisRules.center, &axisRules.end}) {
            if (anchor->kind != Anchor::Kind::sibling || !anchor->sibling ||
                anchor->sibling->parentWidget() != panel)
                continue;
            const int sibling = indexOf(anchor->sibling.data());
            if (sibling >= 0)
                result.push_back(sibling);
        }
        return result;
    }

    // Children in an order where every sibling a child refers to comes first.
    std::vector<int> dependencyOrder(Axis axis, const QWidget* panel) const {
        std::vector<int> order;
        // Iterative post-order walk. A child is appended only after all its siblings. Worked: with
        // A below B and B below C, the order is C, B, A.
        std::vector<int> state(rules.size(), 0); // 0 new, 1 in progress, 2 done
        std::vector<std::pair<int, std::size_t>> stack;
        for (int root = 0; root < static_cast<int>(rules.size()); ++root) {
            if (state[static_cast<std::size_t>(root)] != 0)
                continue;
            stack.push_back({root, 0});
            state[static_cast<std::size_t>(root)] = 1;
            while (!stack.empty()) {
                // The structured binding refers into the stack. next is advanced before push_back,
                // which may reallocate, and the loop rebinds after continue.
                auto& [index, next] = stack.back();
                const std::vector<int> siblings = siblingsOf(index, axis, panel);
                if (next < siblings.size()) {
                    const int sibling = siblings[next++];
                    // Placing refuses cycles, so a sibling in progress cannot occur; skip it
                    // rather than loop if it ever did.
                    if (state[static_cast<std::size_t>(sibling)] == 0) {
                        state[static_cast<std::size_t>(sibling)] = 1;
                        stack.push_back({sibling, 0});
                    }
                    continue;
                }
                state[static_cast<std::size_t>(index)] = 2;
                order.push_back(index);
                stack.pop_back();
            }
        }
        return order;
    }

    // Returns nullopt for a line that cannot be known, and the caller then treats the slot as
    // unset. A sibling's lines come from its box, solved earlier thanks to the dependency order.
    // Worked: a box 10..51 has centre 10 + 41/2 = 30.
    std::optional<int> lineOf(const Anchor& anchor, Axis axis, Extent extent,
                              const std::vector<Solved>& solved, const QWidget* panel) const {
        switch (anchor.kind) {
        case Anchor::Kind::none:
            return std::nullopt;
        case Anchor::Kind::panel:
            if (anchor.line == Line::start)
                return 0;
            // While measuring, the panel has no far edge or centre yet.
            if (!extent)
                return std::nullopt;
            return anchor.line == Line::center ? *extent / 2 : *extent;
        case Anchor::Kind::sibling: {
            if (!anchor.sibling || anchor.sibling->parentWidget() != panel)
                return std::nullopt;
            const int index = indexOf(anchor.sibling.data());
            if (index < 0)
                return std::nullopt;
            const Solved& target = solved[static_cast<std::size_t>(index)];
            const int start = target.boxStart[axis];
            const int end = target.boxEnd[axis];
            return anchor.line == Line::start ? start
                   : anchor.line == Line::end ? end
                                              : start + (end - start) / 2;
        }
        }
        return std::nullopt;
    }

    // A hidden child collapses to zero size and zero margins, but still gets a position, so
    // siblings tied to it line up where it would be.
    void solveAxis(Axis axis, Extent extent, std::vector<Solved>& solved,
                   const QWidget* panel) const {
        for (const int index : dependencyOrder(axis, panel)) {
            const Rules& entry = rules[static_cast<std::size_t>(index)];
            Solved& out = solved[static_cast<std::size_t>(index)];
            const QWidget& child = *entry.child;
            const bool collapsed = child.isHidden();
            const int before = collapsed            ? 0
                               : axis == horizontal ? entry.margin.left()
                                                    : entry.margin.top();
            const int after = collapsed            ? 0
                              : axis == horizontal ? entry.margin.right()
                                                   : entry.margin.bottom();
            const AxisRules& axisRules = entry.axes[axis];
            const auto start = lineOf(axisRules.start, axis, extent, solved, panel);
            const auto center = lineOf(axisRules.center, axis, extent, solved, panel);
            const auto end = lineOf(axisRules.end, axis, extent, solved, panel);

            int position = 0;
            int size = 0;
            if (start && end) {
                // Worked: start 0, end 400, margins 10 and 10, maximum 200 gives room 380, size
                // 200, position 0 + 10 + 90 = 100.
                const int room = std::max(0, *end - *start - before - after);
                size = collapsed
                           ? 0
                           : std::clamp(room, lowerLimit(child, axis),
                                        std::max(lowerLimit(child, axis), upperLimit(child, axis)));
                // A child that may not fill the room sits in its middle.
                position = *start + before + std::max(0, (room - size) / 2);
            } else {
                // The room for a natural width is measured to the panel's far edge or to the end
                // anchor. While measuring, with no extent and no end, it is unlimited.
                std::optional<int> available;
                if (start && extent)
                    available = *extent - *start - before - after;
                else if (end)
                    available = *end - before - after;
                else if (extent)
                    available = *extent - before - after;
                if (collapsed)
                    size = 0;
                else if (axis == horizontal)
                    size = naturalWidth(child, available);
                else
                    size = naturalHeight(child, out.content.width());
                if (start)
                    position = *start + before;
                else if (end)
                    position = *end - after - size;
                else if (center)
                    position = *center - (before + size + after) / 2 + before;
                else
                    position = before;
            }
            out.boxStart[axis] = position - before;
            out.boxEnd[axis] = position + size + after;
            if (axis == horizontal) {
                out.content.setLeft(position);
                out.content.setWidth(size);
            } else {
                out.content.setTop(position);
                out.content.setHeight(size);
            }
        }
    }

    std::vector<Solved> solve(Extent width, Extent height, const QWidget* panel) {
        // Drops entries of deleted children, since solveAxis dereferences every child.
        forget(nullptr);
        std::vector<Solved> solved(rules.size());
        solveAxis(horizontal, width, solved, panel);
        solveAxis(vertical, height, solved, panel);
        return solved;
    }

    QSize measure(Extent width, Extent height, const QWidget* panel) {
        // Children centred on others may start before the panel's edge: count the whole span.
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        for (const Solved& entry : solve(width, height, panel)) {
            left = std::min(left, entry.boxStart[horizontal]);
            top = std::min(top, entry.boxStart[vertical]);
            right = std::max(right, entry.boxEnd[horizontal]);
            bottom = std::max(bottom, entry.boxEnd[vertical]);
        }
        return {right - left, bottom - top};
    }
};

RelativePanel::RelativePanel(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>()) {}

RelativePanel::~RelativePanel() = default;

// Throws for a null child or the panel itself. Placing an already placed child keeps its rules.
// The event filter lets show and hide changes trigger a layout.
RelativePanel::Placement RelativePanel::place(QWidget* child) {
    if (!child || child == this)
        throw std::logic_error("RelativePanel: a panel cannot place itself or nothing");
    // A child shows with the panel unless it was hidden on purpose; Qt leaves a child added
    // to a visible parent hidden until shown.
    const bool keptHidden =
        child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
    if (child->parentWidget() != this)
        child->setParent(this);
    if (!keptHidden && child->isHidden())
        child->show();
    // Only a new child gets an entry and a filter, so calling place twice neither duplicates the
    // rules nor installs the filter twice.
    if (d->indexOf(child) < 0) {
        d->rules.push_back(Rules{child, {}, {}});
        child->installEventFilter(this);
    }
    scheduleLayout();
    return Placement(*this, *child);
}

// Deletes every direct widget child, placed or not.
void RelativePanel::deleteChildren() {
    // One at a time: deleting a child may delete a sibling that belongs to it.
    while (QWidget* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    d->rules.clear();
}

namespace {

// Layout passes over a tree of panels, UI thread only. A pass places each panel once: a nested
// panel resized by its parent places itself (resizeEvent) and is not placed again by the parent.
quint64 lastPass = 0;
// Nesting depth of placeChildren. resizeEvent reads it to join a running pass instead of starting
// one.
int passesRunning = 0;

} // namespace

void RelativePanel::updateLayout() {
    // Each call starts a fresh pass number, so every panel in the tree is placed again.
    placeChildren(++lastPass);
}

void RelativePanel::placeChildren(quint64 pass) {
    ++passesRunning;
    // The pass and size are recorded before any child moves, so a nested panel resized below sees
    // the same pass and is not placed twice.
    d->pass = pass;
    d->placedSize = size();
    // Requests posted before this pass are answered by it.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    const std::vector<Solved> solved = d->solve(width(), height(), this);
    for (std::size_t index = 0; index < solved.size(); ++index) {
        QWidget* child = d->rules[index].child;
        // Hidden children keep their old geometry. Showing one later posts a layout through the
        // event filter.
        if (!child->isHidden())
            child->setGeometry(solved[index].content);
    }
    // Nested panels whose size did not change got no resizeEvent in this pass and are placed here
    // instead, so changes inside them still appear.
    for (RelativePanel* nested : findChildren<RelativePanel*>(Qt::FindDirectChildrenOnly))
        if (nested->d->pass != pass)
            nested->placeChildren(pass);
    --passesRunning;
}

QSize RelativePanel::sizeHint() const {
    // With no extents, panel-end and panel-centre anchors are unknown, so children take their
    // natural sizes from the panel's start.
    return d->measure(std::nullopt, std::nullopt, this);
}

QSize RelativePanel::minimumSizeHint() const {
    // Lets a parent layout shrink the panel to nothing; children then overflow rather than force a
    // minimum.
    return {0, 0};
}

bool RelativePanel::hasHeightForWidth() const {
    return true;
}

int RelativePanel::heightForWidth(int width) const {
    // Measures at the given width with the height unknown. Wrapping labels inside the panel thus
    // report their heights for it.
    return d->measure(width, std::nullopt, this).height();
}

bool RelativePanel::event(QEvent* event) {
    switch (event->type()) {
    // Handled completely here: true is returned without passing the request on to QWidget.
    case QEvent::LayoutRequest:
        updateLayout();
        // What this panel needs may have changed with its children.
        updateGeometry();
        return true;
    case QEvent::ChildRemoved:
        // The entry is dropped at once, so a removed child's stale rules never reach the solver.
        // The event still goes on to QWidget.
        d->forget(static_cast<QChildEvent*>(event)->child());
        scheduleLayout();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void RelativePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize that only delivers the size a pass placed the panel at (as when a window is
    // first shown) changes nothing.
    if (size() == d->placedSize)
        return;
    // Inside a running pass (a parent setting this panel's geometry) the current pass is reused.
    // Otherwise a new pass begins.
    placeChildren(passesRunning > 0 ? lastPass : ++lastPass);
}

bool RelativePanel::eventFilter(QObject* watched, QEvent* event) {
    // A child shown or hidden changes the space it takes, even in a window never shown.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        if (watched->parent() == this)
            scheduleLayout();
    return QWidget::eventFilter(watched, event);
}

// A chain of Placement calls costs one placement when the event loop runs. placeChildren removes
// the request if a pass runs first.
void RelativePanel::scheduleLayout() {
    // Posted layout requests to one receiver are merged into one.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// axis, slot and line are the int constants below. rulesOf throws if the child is no longer
// placed.
RelativePanel::Placement& RelativePanel::Placement::toPanel(int axis, int slot, int line) {
    Anchor& anchor = panel.d->rulesOf(child).axes[axis].at(static_cast<Slot>(slot));
    anchor = Anchor{Anchor::Kind::panel, nullptr, static_cast<Line>(line)};
    panel.scheduleLayout();
    return *this;
}

// Checks run in order: self-reference, a sibling not placed here, then a cycle on this axis only.
// The two axes keep separate relations, so a cycle across axes is allowed.
RelativePanel::Placement& RelativePanel::Placement::toSibling(QWidget* sibling, int axis, int slot,
                                                              int line) {
    const auto name = [](const QWidget* widget) { return describe(widget).toStdString(); };
    if (sibling == &child)
        throw std::logic_error("RelativePanel: " + name(&child) +
                               " cannot be placed relative to itself");
    if (!sibling || sibling->parentWidget() != &panel || panel.d->indexOf(sibling) < 0)
        throw std::logic_error("RelativePanel: " + name(&child) + " is placed relative to " +
                               name(sibling) + ", which is not placed in this panel");
    if (panel.d->dependsOn(sibling, &child, static_cast<Axis>(axis)))
        throw std::logic_error("RelativePanel: placing " + name(&child) + " relative to " +
                               name(sibling) + " makes a circle of relations");
    Anchor& anchor = panel.d->rulesOf(child).axes[axis].at(static_cast<Slot>(slot));
    anchor = Anchor{Anchor::Kind::sibling, sibling, static_cast<Line>(line)};
    panel.scheduleLayout();
    return *this;
}

namespace {

// Int forms of the enums for calling toPanel and toSibling.
constexpr int h = horizontal;
constexpr int v = vertical;
constexpr int startSlot = static_cast<int>(Slot::start);
constexpr int centerSlot = static_cast<int>(Slot::center);
constexpr int endSlot = static_cast<int>(Slot::end);
constexpr int startLine = static_cast<int>(Line::start);
constexpr int centerLine = static_cast<int>(Line::center);
constexpr int endLine = static_cast<int>(Line::end);

} // namespace

using Placement = RelativePanel::Placement;

Placement& Placement::alignLeftWithPanel() {
    return toPanel(h, startSlot, startLine);
}
Placement& Placement::alignTopWithPanel() {
    return toPanel(v, startSlot, startLine);
}
// With alignLeftWithPanel also set, the child stretches between both edges within its limits.
Placement& Placement::alignRightWithPanel() {
    return toPanel(h, endSlot, endLine);
}
Placement& Placement::alignBottomWithPanel() {
    return toPanel(v, endSlot, endLine);
}
Placement& Placement::centerHorizontallyInPanel() {
    return toPanel(h, centerSlot, centerLine);
}
Placement& Placement::centerVerticallyInPanel() {
    return toPanel(v, centerSlot, centerLine);
}

// The child's start slot meets the sibling's end line, so the child's top margin box starts where
// the sibling's bottom margin box ends.
Placement& Placement::below(QWidget* sibling) {
    return toSibling(sibling, v, startSlot, endLine);
}
// The child's end slot meets the sibling's start line, so its bottom margin box ends at the
// sibling's top.
Placement& Placement::above(QWidget* sibling) {
    return toSibling(sibling, v, endSlot, startLine);
}
Placement& Placement::rightOf(QWidget* sibling) {
    return toSibling(sibling, h, startSlot, endLine);
}
Placement& Placement::leftOf(QWidget* sibling) {
    return toSibling(sibling, h, endSlot, startLine);
}

// Shares the left line of the margin boxes, not of the content, so differing margins offset the
// content.
Placement& Placement::alignLeftWith(QWidget* sibling) {
    return toSibling(sibling, h, startSlot, startLine);
}
Placement& Placement::alignTopWith(QWidget* sibling) {
    return toSibling(sibling, v, startSlot, startLine);
}
Placement& Placement::alignRightWith(QWidget* sibling) {
    return toSibling(sibling, h, endSlot, endLine);
}
Placement& Placement::alignBottomWith(QWidget* sibling) {
    return toSibling(sibling, v, endSlot, endLine);
}
// Centres the child's margin box on the middle of the sibling's box, rounded down for odd spans.
Placement& Placement::alignHorizontalCenterWith(QWidget* sibling) {
    return toSibling(sibling, h, centerSlot, centerLine);
}
Placement& Placement::alignVerticalCenterWith(QWidget* sibling) {
    return toSibling(sibling, v, centerSlot, centerLine);
}

// Margins count only while the child is shown. A hidden child's box is collapsed to its position.
Placement& Placement::margin(int left, int top, int right, int bottom) {
    panel.d->rulesOf(child).margin = QMargins(left, top, right, bottom);
    panel.scheduleLayout();
    return *this;
}

Placement& Placement::width(int value) {
    // The fixed width is set on the child itself, so it holds outside the panel too, and
    // naturalWidth takes it without asking for a size hint.
    child.setFixedWidth(value);
    panel.scheduleLayout();
    return *this;
}

Placement& Placement::height(int value) {
    child.setFixedHeight(value);
    panel.scheduleLayout();
    return *this;
}

Placement& Placement::maxWidth(int value) {
    // When both horizontal anchors are set, a child held below the room sits in its middle.
    child.setMaximumWidth(value);
    panel.scheduleLayout();
    return *this;
}

Placement& Placement::minHeight(int value) {
    // A minimum above the natural height wins through boundedHeight, and also bounds the stretched
    // size between two vertical anchors.
    child.setMinimumHeight(value);
    panel.scheduleLayout();
    return *this;
}

} // namespace lumo::ui
