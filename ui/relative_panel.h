#pragma once

#include <QWidget>
#include <memory>

namespace lumo::ui {

// A panel that places each child by relations: to the panel's edges and centre, or to the
// edges and centre of a sibling placed before it. Relations work on a child's margin box
// (its rectangle grown by its margins), so a sibling "left of" a button ends where the
// button's margin begins. A child aligned with two opposite edges stretches between them;
// a hidden child takes no space. Children never placed keep the geometry they are given.
//
//     panel->place(okButton).alignBottomWithPanel().alignRightWithPanel().margin(0, 0, 16, 32);
//     panel->place(openLogs).alignBottomWith(okButton).leftOf(okButton).margin(0, 0, 16, 32);
class RelativePanel : public QWidget {
    Q_OBJECT
public:
    explicit RelativePanel(QWidget* parent = nullptr);
    ~RelativePanel() override;

    // The relations of one child. Setting a relation for an edge replaces the one it had.
    // A sibling named here must already be placed in this panel, and no relation may make
    // a child depend on itself; both mistakes throw std::logic_error.
    class Placement {
    public:
        Placement& alignLeftWithPanel();
        Placement& alignTopWithPanel();
        Placement& alignRightWithPanel();
        Placement& alignBottomWithPanel();
        Placement& centerHorizontallyInPanel();
        Placement& centerVerticallyInPanel();

        Placement& below(QWidget* sibling);
        Placement& above(QWidget* sibling);
        Placement& rightOf(QWidget* sibling);
        Placement& leftOf(QWidget* sibling);

        Placement& alignLeftWith(QWidget* sibling);
        Placement& alignTopWith(QWidget* sibling);
        Placement& alignRightWith(QWidget* sibling);
        Placement& alignBottomWith(QWidget* sibling);
        Placement& alignHorizontalCenterWith(QWidget* sibling);
        Placement& alignVerticalCenterWith(QWidget* sibling);

        Placement& margin(int left, int top, int right, int bottom);
        // Sizes are the child's own limits (its fixed, maximum or minimum size).
        Placement& width(int value);
        Placement& height(int value);
        Placement& maxWidth(int value);
        Placement& minHeight(int value);

    private:
        friend class RelativePanel;
        Placement(RelativePanel& panel, QWidget& child)
            : panel(panel)
            , child(child) {}
        Placement& toPanel(int axis, int slot, int line);
        Placement& toSibling(QWidget* sibling, int axis, int slot, int line);
        RelativePanel& panel;
        QWidget& child;
    };

    // Makes `child` a child of this panel if it is not one yet, and returns its relations
    // (a child placed again keeps the relations it had).
    Placement place(QWidget* child);
    // Deletes every child widget.
    void deleteChildren();

    // Places the children now (it also happens by itself after changes). Nested panels
    // are placed too.
    void updateLayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleLayout();
    void placeChildren(quint64 pass);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumo::ui
