#include "ui/focus_visibility.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

namespace lumo::ui {

namespace {

bool movesFocus(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

FocusVisibility& FocusVisibility::instance() {
    // Parented to the application, so a test program's next application gets a fresh one.
    static QPointer<FocusVisibility> tracker;
    if (!tracker)
        tracker = new FocusVisibility(qApp);
    return *tracker;
}

FocusVisibility::FocusVisibility(QObject* parent)
    : QObject(parent) {
    if (parent)
        parent->installEventFilter(this);
}

void FocusVisibility::set(bool visible) {
    if (on == visible)
        return;
    on = visible;
    Q_EMIT changed(on);
}

bool FocusVisibility::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // Seen before the key reaches the focused control, so the control that takes focus next
    // already knows to draw it.
    case QEvent::KeyPress:
        if (movesFocus(static_cast<QKeyEvent*>(event)->key()))
            set(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        set(false);
        break;
    // Not focus with Tab as its reason: the toolkit gives that reason to focus it moves by
    // itself, into a window that shows or away from a control that hides.
    case QEvent::FocusIn:
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            set(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumo::ui
