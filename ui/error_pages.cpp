/*
 * Builds the error pages as an overlay raised over the main window's page. Each page clears the
 * overlay, pins its buttons to the bottom right, gets a warning icon and an inner panel from
 * addWarningMessage, stacks wrapped texts under the icon with addMessageText, and suspends until a
 * button answers its wait with a number.
 */
#include "core/one_shot_wait.h"
#include "documents/link_markup.h"
#include "documents/site_address.h"
#include "ui/agreement_note.h"
#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace lumo::ui {

namespace {

constexpr int errorIconBottomMargin = 20;

// The pages' texts wrap: a message cut at the window's edge would be lost to the user.
QLabel* addMessageText(RelativePanel* message, QWidget* above, const QString& value,
                       qreal pixelSize, QRgb color, int topMargin, bool fullWidth) {
    QLabel* label = makeText(message, value, pixelSize, color, true, Qt::AlignCenter);
    auto placement = message->place(label);
    // Each text sits below the previous element and is centred on it; fullWidth also stretches it
    // between the panel's edges, so it wraps at the panel's width.
    placement.margin(0, topMargin, 0, 0).below(above).alignHorizontalCenterWith(above);
    if (fullWidth)
        placement.alignLeftWithPanel().alignRightWithPanel();
    return label;
}

} // namespace

RelativePanel* MainWindow::openErrorOverlay() {
    RelativePanel* overlay = ui->errorPanel;
    // Removes the widgets of an earlier error page, since each page fills the overlay anew.
    overlay->deleteChildren();
    // Shown while the cancel confirmation is on screen, the error page takes its place.
    dismissCancelConfirmation();
    overlay->show();
    overlay->raise();
    return overlay;
}

QCoro::Task<int> MainWindow::showError(QString message) {
    resetPage();
    RelativePanel* overlay = openErrorOverlay();
    QPushButton* ok = makePageButton(text(TextId::ok), true, overlay);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* openLogs = makePageButton(text(TextId::openLogs), false, overlay);
    openLogs->setObjectName(QStringLiteral("openLogsButton"));
    overlay->place(ok).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    // Open logs sits left of OK on the same bottom line.
    overlay->place(openLogs).margin(0, 0, 16, 32).alignBottomWith(ok).leftOf(ok);

    auto [inner, icon] = addWarningMessage(overlay, ok, errorIconBottomMargin);
    QLabel* heading =
        addMessageText(inner, icon, text(TextId::installationFailed), 12, palette::white, 0, true);
    addMessageText(inner, heading, message, 12, palette::white, 0, true);
    // Tab goes left to right over the two buttons; focus starts on OK, so a plain Space
    // acknowledges.
    chainTabOrder({openLogs, ok});
    setPageFocus(ok);

    auto wait = startWaiting();
    answerOnClick(ok, wait, 0);
    // 0 for OK and 1 for Open logs; the caller gets the number.
    answerOnClick(openLogs, wait, 1);
    co_return co_await answerOf(wait);
}

QCoro::Task<int> MainWindow::showErrorDetailed(QString title, QString message, QString hint) {
    resetPage();
    RelativePanel* overlay = openErrorOverlay();
    QPushButton* ok = makePageButton(text(TextId::ok), true, overlay);
    ok->setObjectName(QStringLiteral("okButton"));
    overlay->place(ok).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();

    auto [inner, icon] = addWarningMessage(overlay, ok, errorIconBottomMargin);
    QLabel* titleText = addMessageText(inner, icon, title, 14, palette::white, 0, false);
    QLabel* messageText =
        addMessageText(inner, titleText, message, 10, palette::grayText, 10, false);
    addMessageText(inner, messageText, hint, 10, palette::grayText, 10, false);
    setPageFocus(ok);

    auto wait = startWaiting();
    answerOnClick(ok, wait, 0);
    co_return co_await answerOf(wait);
}

QCoro::Task<int> MainWindow::showExpiredInstallerPage() {
    resetPage();
    RelativePanel* overlay = openErrorOverlay();
    QPushButton* ok = makePageButton(text(TextId::ok), true, overlay);
    ok->setObjectName(QStringLiteral("okButton"));
    overlay->place(ok).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();

    auto [inner, icon] = addWarningMessage(overlay, ok, errorIconBottomMargin);
    auto* expired = new LinkedTextBlock(inner);
    expired->setObjectName(QStringLiteral("expiredText"));
    expired->setFont(uiFont(12));
    expired->setTextColor(palette::white);
    expired->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    expired->setPieces(parseLinkedText(text(TextId::installerExpired), 1), expiredLinkColor);
    const int locale = LocalizedStrings::instance().locale();
    // The text's first link points at the downloads page for the current language and site; the
    // block opens it in the browser when activated.
    expired->setLinkTarget(0, QUrl(downloadsUrl(locale, ui->site)));
    inner->place(expired)
        .below(icon)
        .alignHorizontalCenterWith(icon)
        .alignLeftWithPanel()
        .alignRightWithPanel();
    // The link comes before OK for Tab, so it can be reached without a mouse.
    chainTabOrder({expired, ok});
    setPageFocus(ok);

    auto wait = startWaiting();
    answerOnClick(ok, wait, 0);
    co_return co_await answerOf(wait);
}

} // namespace lumo::ui
