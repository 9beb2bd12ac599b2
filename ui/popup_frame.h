#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QLabel;
class QTextBrowser;
class QUrl;
class QWidget;

namespace lumo::ui {

class GlyphButton;

// The frame of the document pop-ups: a white rounded 400 x 416 panel over `host` with a blank
// title row, a close button and a scrolling read-only document. While it is open, a half-black
// veil lies over the host and 16 pixels around it, the host takes no pointer input, and a
// press anywhere else in the window closes the pop-up. Its document and scroll position
// survive closing, so opening it again shows the same text without rendering it anew. A link
// in the document never navigates it: openDocumentLink opens it outside.
//
// For the keyboard and assistive tools it is a dialog: opening it moves focus to its document
// (arrow and page keys scroll, Tab reaches the links and the close button), Escape closes it,
// and closing gives focus back to the control that had it. The covered content, when set, is
// drawn under the veil as it looked and hidden meanwhile, so neither Tab nor a screen reader
// reaches it.
class PopupFrame : public QObject {
    Q_OBJECT
public:
    // The height of every line of the document, in pixels (its text is 12 pixels high).
    static constexpr double documentLineHeight = 16;

    // Built closed. The frame belongs to `host`; its panel and veil are children of the
    // host's window (a widget cannot draw beyond its own edges) that no layout manages.
    explicit PopupFrame(QWidget* host, const QString& title = {});
    ~PopupFrame() override;

    void open();
    void close();
    bool isOpen() const { return openState; }

    // The part of the host the pop-up covers: while it is open, a picture of it lies under
    // the veil and the widget itself is hidden.
    void setCoveredContent(QWidget* content);
    // The name assistive tools give the pop-up (a dialog) and its document.
    void setAccessibleTitle(const QString& name);

    QWidget* host() const { return hostWidget; }
    // The white panel; users may place their own children on it.
    QWidget* panel() const { return panelWidget; }
    QLabel* titleText() const { return title; }
    QTextBrowser* documentText() const { return document; }
    GlyphButton* closeButton() const { return closeGlyphButton; }
    QWidget* veil() const { return veilWidget; }

Q_SIGNALS:
    // Before anything shows: the moment to name the pop-up in the current language.
    void aboutToOpen();
    void opened();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void raiseAll();
    bool isOnPanel(const QPointF& globalPosition) const;
    QPixmap pictureOfCoveredContent() const;
    void coverContent(const QPixmap& picture);
    void uncoverContent();

    QWidget* hostWidget;
    QPointer<QWidget> panelWidget;
    QPointer<QWidget> veilWidget;
    QPointer<QWidget> inputBlocker;
    QPointer<QWidget> coveredContent;
    // Whether the pop-up hid the covered content (it may have been hidden already).
    bool hidContent = false;
    // Where focus goes back to on closing.
    QPointer<QWidget> focusBefore;
    QLabel* title = nullptr;
    QTextBrowser* document = nullptr;
    GlyphButton* closeGlyphButton = nullptr;
    bool openState = false;
};

// Hands a link of a pop-up's document to the desktop: web pages and mail addresses only. The
// installer runs as root and a document may come from the network, so any other scheme
// (file:, javascript:, a custom handler) is ignored.
void openDocumentLink(const QUrl& target);

} // namespace lumo::ui
