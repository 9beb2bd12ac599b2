#pragma once

#include <QObject>

namespace lumo::ui {

// Whether keyboard focus is drawn, as desktop toolkits decide it: on once the user moves focus
// with the keyboard (Tab, Shift+Tab, the arrow keys), off again when a mouse button is pressed
// or focus goes where the mouse put it. A control that merely holds focus (the default control
// of a page, focus given back after a pop-up) is drawn as the last input left it.
class FocusVisibility : public QObject {
    Q_OBJECT
public:
    // The application's one tracker; made on first use, once an application exists.
    static FocusVisibility& instance();

    bool isOn() const { return on; }
    // A new page: nothing is outlined until the keyboard moves focus on it.
    void hideUntilKeyboardMoves() { set(false); }

Q_SIGNALS:
    void changed(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusVisibility(QObject* parent);
    void set(bool visible);

    bool on = false;
};

} // namespace lumo::ui
