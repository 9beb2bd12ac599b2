/*
 * Draws keyboard-focus feedback for widgets. KeyboardFocusVisual is owned by its target. It
 * filters the target's events and listens to FocusVisibility::changed, and on each change it
 * recomputes whether focus is shown. It then sets the target's "keyboardFocus" property and
 * re-polishes the target only when no outline radius was given. With a radius of zero or more, it
 * creates a FocusOutline on first show. That outline is a sibling under the same parent, which
 * follow() keeps 2 pixels beyond the target and raised above it.
 */
#include "ui/style_focus.h"

#include "ui/focus_visibility.h"
#include "ui/style_builders.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>

namespace lumo::ui {

namespace {

// How far the outline's outer edge lies outside the widget.
constexpr int outlineMargin = 2;

} // namespace

// Parented to the target's parent rather than the target, so it can extend past the target's
// rectangle.
FocusOutline::FocusOutline(QWidget* target, qreal cornerRadius)
    : QWidget(target->parentWidget())
    , target(target)
    , cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    follow();
}

void FocusOutline::follow() {
    // With the target gone (the QPointer clears) or without a parent, there is nothing to lie
    // beside.
    if (!target || !target->parentWidget()) {
        hide();
        return;
    }
    // setParent hides a widget, so the outline's previous visibility is restored after a reparent.
    if (parentWidget() != target->parentWidget()) {
        const bool visible = isVisible();
        setParent(target->parentWidget());
        setVisible(visible);
    }
    // A target at (10,20) sized 124x24 gives an outline at (8,18) sized 128x28.
    setGeometry(
        target->geometry().adjusted(-outlineMargin, -outlineMargin, outlineMargin, outlineMargin));
    raise();
}

void FocusOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(palette::yellowBright), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on pixel rows, keeping the stroke inside the
    // widget and crisp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                            cornerRadius);
}

KeyboardFocusVisual* KeyboardFocusVisual::attach(QWidget* target, qreal outlineRadius) {
    return new KeyboardFocusVisual(target, outlineRadius);
}

KeyboardFocusVisual::KeyboardFocusVisual(QWidget* target, qreal outlineRadius)
    : QObject(target)
    , target(target)
    , outlineRadius(outlineRadius) {
    target->installEventFilter(this);
    connect(&FocusVisibility::instance(), &FocusVisibility::changed, this,
            &KeyboardFocusVisual::update);
}

void KeyboardFocusVisual::update() {
    show(target->hasFocus() && FocusVisibility::instance().isOn());
}

KeyboardFocusVisual::~KeyboardFocusVisual() {
    // The outline belongs to the target's parent, which may outlive the target.
    delete outlineWidget.data();
}

void KeyboardFocusVisual::show(bool on) {
    // A negative radius never creates an outline, and none is made while the target has no parent.
    if (on && outlineRadius >= 0 && !outlineWidget && target->parentWidget())
        outlineWidget = new FocusOutline(target, outlineRadius);
    if (outlineWidget) {
        outlineWidget->follow();
        outlineWidget->setVisible(on);
    }
    // The outline is followed on every call; the property and polish change only when the state
    // flips.
    if (on == shown)
        return;
    shown = on;
    target->setProperty("keyboardFocus", on);
    // With an outline, the target is not re-polished: the outline carries the visual.
    if (outlineRadius >= 0)
        return;
    // A style sheet reads dynamic properties only when the widget is polished again.
    target->style()->unpolish(target);
    target->style()->polish(target);
    target->update();
}

bool KeyboardFocusVisual::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        if (outlineWidget)
            outlineWidget->follow();
        break;
    // The outline is a sibling, so it does not hide or show with the target unless mirrored here.
    case QEvent::Hide:
        if (outlineWidget)
            outlineWidget->hide();
        break;
    case QEvent::Show:
        if (outlineWidget && shown)
            outlineWidget->show();
        break;
    default:
        break;
    }
    // Returns false so the target still handles every event.
    return false;
}

} // namespace lumo::ui
