#pragma once

#include "documents/link_markup.h"

#include <QColor>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace lumo::ui {

// Colours of the agreement texts.
inline constexpr QRgb noteLinkColor = 0xFFECE81A;    // links of the note and the share text
inline constexpr QRgb expiredLinkColor = 0xFF019AE4; // the link of the expired-installer text
inline constexpr QRgb spanTextColor = 0xFF868686;    // the greyed phrase of the share text

// A wrapping text block of plain, bold and grey runs and links (semi-bold, in one colour, not
// underlined). A link with a target opens it in the desktop's browser; every activation is
// also signalled, so a link without a target can run an action of its own.
//
// Links are reached with the mouse and with the keyboard: Tab moves into the block and from link
// to link, Enter or Space activates the focused link, which is underlined while it has focus
// and focus is drawn (FocusVisibility).
class LinkedTextBlock : public QWidget {
    Q_OBJECT
public:
    explicit LinkedTextBlock(QWidget* parent = nullptr);
    ~LinkedTextBlock() override;

    // Replaces the whole text; links lose their targets.
    void setPieces(const TextPieces& pieces, QRgb linkColor);
    void clear();
    const TextPieces& pieces() const;
    QString text() const;

    // The colour of plain and bold runs; grey runs and links keep their own.
    void setTextColor(QRgb colour);
    QRgb textColor() const;
    // Every line this many pixels high; 0 for the font's own line height.
    void setLineHeight(qreal pixels);
    void setAlignment(Qt::Alignment alignment);

    int linkCount() const;
    QString linkText(int index) const;
    void setLinkTarget(int index, const QUrl& target);
    QUrl linkTarget(int index) const;
    // The link's first line in the block's coordinates; empty for an unknown index.
    QRect linkRect(int index) const;
    // The first line's box in the block's coordinates, at the block's present width.
    QRect firstLineRect() const;
    // The link under a point of the block, or -1.
    int linkAt(QPoint position) const;
    void activateLink(int index);
    // The link the keyboard is on (underlined while the block has focus), or -1.
    int focusedLink() const;
    // Gives the block focus on that link.
    void focusLink(int index);
    // Changes with every setPieces and clear: an answer that arrives late learns from it
    // whether the links it was meant for still exist.
    quint64 revision() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void linkActivated(int index);
    // A press with the left button anywhere on the block but on a link.
    void pressedOutsideLinks();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Tells assistive tools which link the keyboard is on.
    void announceFocusedLink();

    struct Private;
    std::unique_ptr<Private> d;
};

// The agreement note of the language page: grey, 12 pixels on 18-pixel lines, wrapping.
LinkedTextBlock* makeAgreementNote(QWidget* parent);

} // namespace lumo::ui
