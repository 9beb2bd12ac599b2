#pragma once

#include <QRadioButton>

namespace lumo::ui {

// One of a page's answers, as a radio button that is a stop of its own for Tab: the toolkit's
// exclusive radio groups let Tab reach only one button of the group, so a second answer that
// the tab order puts after other controls would be reachable with the arrow keys alone. The
// page keeps the answers exclusive itself; a click on the chosen answer leaves it chosen.
class AnswerRadioButton : public QRadioButton {
public:
    explicit AnswerRadioButton(const QString& text, QWidget* parent = nullptr)
        : QRadioButton(text, parent) {
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override { setChecked(true); }
};

} // namespace lumo::ui
