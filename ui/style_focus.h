#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace lumo::ui {

// A 1-pixel rounded outline drawn 2 pixels outside a widget's edge. A widget cannot paint
// outside itself, so the outline is a sibling laid over it, passing all pointer input through.
class FocusOutline : public QWidget {
    Q_OBJECT
public:
    FocusOutline(QWidget* target, qreal cornerRadius);

    // Places the outline around the target again.
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> target;
    qreal cornerRadius;
};

// Shows a widget's focus visual while it has focus and FocusVisibility is on: after the keyboard
// moved focus, never after a click. The widget's property "keyboardFocus" tells the style
// sheet; with an outline radius, a FocusOutline is drawn as well.
class KeyboardFocusVisual : public QObject {
    Q_OBJECT
public:
    // Attaches to `target`, which owns the visual from then on.
    static KeyboardFocusVisual* attach(QWidget* target, qreal outlineRadius = -1);
    ~KeyboardFocusVisual() override;

    bool isShown() const { return shown; }
    FocusOutline* outline() const { return outlineWidget; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardFocusVisual(QWidget* target, qreal outlineRadius);
    void show(bool on);
    void update();

    QWidget* target;
    qreal outlineRadius;
    QPointer<FocusOutline> outlineWidget;
    bool shown = false;
};

} // namespace lumo::ui
