#include "ui/answer_radio_button.h"

namespace lumo::ui {

void AnswerRadioButton::focusInEvent(QFocusEvent* event) {
    // The toolkit takes Tab away from the group's other buttons here; they get it back.
    QRadioButton::focusInEvent(event);
    if (QWidget* page = parentWidget())
        for (auto* answer : page->findChildren<AnswerRadioButton*>(Qt::FindDirectChildrenOnly))
            answer->setFocusPolicy(Qt::StrongFocus);
}

} // namespace lumo::ui
