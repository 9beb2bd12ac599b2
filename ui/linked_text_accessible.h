#pragma once

class QAccessibleInterface;
class QWidget;

namespace lumo::ui {

// The description of a LinkedTextBlock for assistive tools: a text whose links are children of
// their own, each a link named by its text, with its place on screen, a focused state that
// follows the keyboard, and a press action that activates it as a click does.
QAccessibleInterface* makeLinkedTextAccessible(QWidget* block);

} // namespace lumo::ui
