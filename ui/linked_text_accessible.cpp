/*
 * Exposes a LinkedTextBlock to assistive tools as static text whose children are its links.
 * LinkedTextAccessible registers one LinkAccessible per link with the toolkit's accessibility
 * registry and keeps their ids. When the block's revision changes, it deletes them and registers a
 * fresh set. Each link stamps the revision it was made for, so one left over from older text
 * reports itself invalid. A link answers its name, rectangle, state and actions by asking the
 * block with its index, through a guarded pointer that becomes null once the block is destroyed.
 */
#include "ui/linked_text_accessible.h"

#include "ui/agreement_note.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace lumo::ui {

namespace {

// One link of a block; it has no object of its own, so it is found through the block.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A link is identified by its position in the block's text at one revision.
    LinkAccessible(LinkedTextBlock* block, int index, quint64 revision)
        : block(block)
        , index(index)
        , revision(revision) {}

    bool isValid() const override {
        // Valid only while the block exists, still holds the text the link was made for, and still
        // has that many links.
        return block && block->revision() == revision && index < block->linkCount();
    }
    // With no object of its own, a link is known to the toolkit only by the id it was registered
    // under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return block ? block->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return block ? QAccessible::queryAccessibleInterface(block.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    // Only the name is answered; every other kind of text is empty.
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        return block->linkText(index);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect area = block->linkRect(index);
        // linkRect is in the block's coordinates; assistive tools expect screen coordinates, so
        // only the top-left corner is mapped and the size kept.
        return QRect(block->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !block->isVisible();
        state.focusable = block->focusPolicy() != Qt::NoFocus;
        // Focused only when the block has keyboard focus and its focused link is this one.
        state.focused = block->hasFocus() && block->focusedLink() == index;
        state.linked = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The action interface is the only extra interface a link offers.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // Both actions use the toolkit's standard names, so tools can find them without knowing this
    // code.
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        if (name == pressAction())
            block->activateLink(index);
        else if (name == setFocusAction())
            block->focusLink(index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<LinkedTextBlock> block;
    int index;
    quint64 revision;
};

class LinkedTextAccessible : public QAccessibleWidget {
public:
    explicit LinkedTextAccessible(LinkedTextBlock* block)
        : QAccessibleWidget(block, QAccessible::StaticText) {}

    ~LinkedTextAccessible() override {
        // At the end of the program the toolkit's cache deletes every description itself.
        if (QCoreApplication::instance())
            forgetLinks();
    }

    int childCount() const override { return block()->linkCount(); }
    QAccessibleInterface* child(int index) const override {
        // An out-of-range index answers null without rebuilding the links.
        if (index < 0 || index >= block()->linkCount())
            return nullptr;
        refreshLinks();
        // The toolkit hands back the interface registered under the stored id.
        return QAccessible::accessibleInterface(links[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        refreshLinks();
        for (std::size_t index = 0; index < links.size(); ++index)
            if (QAccessible::accessibleInterface(links[index]) == child)
                return int(index);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y arrive in screen coordinates and are mapped into the block before the hit test;
        // a miss gives -1 and so no child.
        const int index = block()->linkAt(block()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!block()->hasFocus())
            return nullptr;
        const int index = block()->focusedLink();
        return index >= 0 ? child(index) : nullptr;
    }

private:
    LinkedTextBlock* block() const { return static_cast<LinkedTextBlock*>(widget()); }

    // Descriptions of the links of the block's current text: new ones after every change.
    void refreshLinks() const {
        // The links are rebuilt when the revision moved, and also when none are held yet, as on
        // the first call with revision 0.
        if (linksRevision == block()->revision() && !links.empty())
            return;
        forgetLinks();
        linksRevision = block()->revision();
        // Registering hands each new LinkAccessible to the toolkit's registry; forgetLinks deletes
        // them through it again.
        for (int index = 0; index < block()->linkCount(); ++index)
            links.push_back(QAccessible::registerAccessibleInterface(
                new LinkAccessible(block(), index, linksRevision)));
    }
    void forgetLinks() const {
        for (QAccessible::Id id : links)
            QAccessible::deleteAccessibleInterface(id);
        links.clear();
    }

    mutable std::vector<QAccessible::Id> links;
    mutable quint64 linksRevision = 0;
};

} // namespace

// Returns null for any widget that is not a LinkedTextBlock, so other descriptions can answer for
// it.
QAccessibleInterface* makeLinkedTextAccessible(QWidget* block) {
    auto* linked = qobject_cast<LinkedTextBlock*>(block);
    return linked ? new LinkedTextAccessible(linked) : nullptr;
}

} // namespace lumo::ui
