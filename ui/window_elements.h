#pragma once

// The window's permanent elements and the small builders its pages share. Included only by
// the window's own source files.

#include "core/cancellation.h"
#include "core/localized_strings.h"
#include "documents/site_address.h"
#include "ui/style_builders.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <initializer_list>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace lumo::ui {

class EulaView;
class LinkedTextBlock;
class RelativePanel;

// A token that is cancelled when its owner is destroyed.
struct CancelledOnDestruction {
    CancellationToken token;
    CancelledOnDestruction() = default;
    CancelledOnDestruction(const CancelledOnDestruction&) = delete;
    CancelledOnDestruction& operator=(const CancelledOnDestruction&) = delete;
    ~CancelledOnDestruction() { token.cancel(); }
};

struct WindowElements {
    RelativePanel* mainPanel = nullptr;
    RelativePanel* titleBar = nullptr;
    TitleBarButton closeButton;
    TitleBarButton minimizeButton;
    QLabel* windowTitleText = nullptr;

    QLabel* bannerImage = nullptr;
    QLabel* logoImage = nullptr;
    RelativePanel* contentPanel = nullptr;
    // Everything of the current page, over the whole content area; hidden (and so out of reach
    // of Tab and of assistive tools) while the cancel confirmation or a pop-up covers it.
    RelativePanel* pagePanel = nullptr;
    RelativePanel* headerPanel = nullptr;
    QLabel* pageTitle = nullptr;
    QLabel* pageSubtitle = nullptr;
    RelativePanel* bodyPanel = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressCaption = nullptr;
    QLabel* progressPercentText = nullptr;
    // The error pages' overlay over the page, and the cancel confirmation over both.
    RelativePanel* cancelPanel = nullptr;
    RelativePanel* errorPanel = nullptr;
    // The control the current page gives focus to, and the one that had focus when the cancel
    // confirmation opened: focus goes back there when it closes.
    QPointer<QWidget> pageFocus;
    QPointer<QWidget> focusBeforeCancel;
    // Lives with the window; the language page borrows it.
    LinkedTextBlock* agreementNote = nullptr;
    EulaView* eulaView = nullptr;
    // The vendor's web site, which the terms and downloads links lead to.
    QString site = defaultSite.toString();
    // Cancels the agreement note's reachability checks when the window goes.
    CancelledOnDestruction noteChecks;

    bool shareDataChoice = false;
};

// Picture resource ids.
inline constexpr int bannerPicture = 130;
inline constexpr int logoPicture = 131;
inline constexpr int warningPicture = 132;

const QString& text(TextId id);

// A plain-text label: texts from outside (versions, error messages) are never read as markup.
// With a `lineHeight`, its lines are that many pixels apart (FixedLineLabel).
QLabel* makeText(QWidget* parent, const QString& value, qreal pixelSize, QRgb color, bool wrap,
                 Qt::Alignment alignment, QFont::Weight weight = QFont::Normal,
                 qreal lineHeight = 0);
void setTextColor(QWidget* widget, QRgb color);

// A page button: accessible by its text, pressed by Enter or Space while focused, and at
// least `minimumWidth` wide but wide enough for its text in any language.
QPushButton* makePageButton(const QString& value, bool primary, QWidget* parent);
void fitButtonToText(QPushButton* button, int minimumWidth);
void setButtonText(QPushButton* button, const QString& value, int minimumWidth);

// Tab moves through `widgets` in this order.
void chainTabOrder(std::initializer_list<QWidget*> widgets);

} // namespace lumo::ui
