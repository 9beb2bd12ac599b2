/*
 * Tells Qt's accessibility layer how to describe two kinds of widget: a LinkedTextBlock gets the
 * interface from makeLinkedTextAccessible, and a widget carrying the role property gets a
 * QAccessibleWidget with that role. setAccessibleRole stores the role and makes sure the factory
 * is installed first.
 */
#include "ui/accessibility.h"

#include "ui/linked_text_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace lumo::ui {

namespace {

const char roleProperty[] = "lumoAccessibleRole";

QAccessibleInterface* describe(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == u"lumo::ui::LinkedTextBlock")
        return makeLinkedTextAccessible(widget);
    // Asked once per class of the object, most derived first: only the first answer counts.
    if (className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibility();
    widget->setProperty(roleProperty, int(role));
}

void installAccessibility() {
    // A function-local static runs its initializer once, so the factory is registered a single
    // time however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(&describe);
        return true;
    }();
    (void)installed;
}

} // namespace lumo::ui
