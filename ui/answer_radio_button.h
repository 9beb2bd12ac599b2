#pragma once

#include <QRadioButton>

namespace lumo::ui {

// One of a page's answers, as a radio button that stays a stop of its own for Tab. The
// toolkit lets Tab reach only one button of a radio group (the one that last had focus) and
// the others by the arrow keys alone; a page whose tab order puts other controls between its
// answers would hide the later ones from Tab users.
class AnswerRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace lumo::ui
