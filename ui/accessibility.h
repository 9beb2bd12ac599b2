#pragma once

#include <QAccessible>

class QWidget;

namespace lumo::ui {

// Gives a plain container the role assistive tools report for it (a dialog, a frame), in place
// of the anonymous "filler" every QWidget is. Only for containers: a control keeps the
// toolkit's own description, with its actions and value.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Registers the installer's accessibility descriptions with the toolkit; once is enough, and
// every call after the first does nothing.
void installAccessibility();

} // namespace lumo::ui
