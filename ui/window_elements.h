#pragma once

// The window's permanent elements and the small builders its pages share. Included only by
// the window's own source files.

#include "core/cancellation.h"
#include "core/localized_strings.h"
#include "documents/site_address.h"
#include "ui/style_builders.h"

#include <QColor>
#include <QFont>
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
    RelativePanel* headerPanel = nullptr;
    QLabel* pageTitle = nullptr;
    QLabel* pageSubtitle = nullptr;
    RelativePanel* bodyPanel = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressCaption = nullptr;
    QLabel* progressPercentText = nullptr;
    // Overlays over the whole content area; shown and raised while they are on screen.
    RelativePanel* cancelPanel = nullptr;
    RelativePanel* errorPanel = nullptr;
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
QLabel* makeText(QWidget* parent, const QString& value, qreal pixelSize, QRgb color, bool wrap,
                 Qt::Alignment alignment, QFont::Weight weight = QFont::Normal);
void setTextColor(QWidget* widget, QRgb color);

// A page button: accessible by its text, pressed by Enter or Space while focused, and at
// least `minimumWidth` wide but wide enough for its text in any language.
QPushButton* makePageButton(const QString& value, bool primary, QWidget* parent);
void fitButtonToText(QPushButton* button, int minimumWidth);
void setButtonText(QPushButton* button, const QString& value, int minimumWidth);

// Tab moves through `widgets` in this order.
void chainTabOrder(std::initializer_list<QWidget*> widgets);

} // namespace lumo::ui
