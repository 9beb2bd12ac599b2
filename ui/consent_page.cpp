/*
 * Builds the data-sharing question on the main window's body panel: a ring-only radio button
 * beside a linked text, a details paragraph, a decide-later radio button and a Next button.
 * Neither answer starts checked and Next stays disabled until one is toggled on; each toggle
 * records the choice in ui->shareDataChoice, which the page returns once Next answers its wait.
 * Any link in the share text opens the privacy policy.
 */
#include "core/one_shot_wait.h"
#include "ui/agreement_note.h"
#include "ui/answer_radio_button.h"
#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/share_data_text.h"
#include "ui/window_elements.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace lumo::ui {

QCoro::Task<bool> MainWindow::askIfUserAgreeShareData() {
    resetPage();
    ui->pageTitle->setText(text(TextId::beforeWeStart));
    ui->pageSubtitle->setText(text(TextId::selectAction));
    RelativePanel* body = ui->bodyPanel;

    QLabel* details = makeText(body, text(TextId::dataUsageDetails), 10, palette::grayText, true,
                               Qt::AlignLeft | Qt::AlignTop);
    details->setObjectName(QStringLiteral("detailsText"));
    auto* share = new AnswerRadioButton({}, body);
    styleAsRadioButton(share);
    share->setObjectName(QStringLiteral("shareRadio"));
    // Just the ring: the style's minimum width for labelled radio buttons would lay it over
    // its text.
    share->setStyleSheet(QStringLiteral("QRadioButton#shareRadio { min-width: 0px; }"));
    LinkedTextBlock* shareText = makeShareDataText(body);
    // The button has no label of its own, so assistive tools read the share text's words for it.
    share->setAccessibleName(shareText->text());
    auto* option = new ShareOption(share, shareText);
    // The link index is ignored: every link of the share text opens the same policy.
    connect(shareText, &LinkedTextBlock::linkActivated, this,
            [this] { openPrivacyPolicy(PolicyLinkSource::shareData); });
    auto* later = new AnswerRadioButton(text(TextId::decideLater), body);
    styleAsRadioButton(later);
    later->setObjectName(QStringLiteral("laterRadio"));
    later->setAccessibleName(later->text());
    QPushButton* next = makePageButton(text(TextId::next), true, body);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setEnabled(false);

    connect(share, &QRadioButton::toggled, this, [this, option, next](bool on) {
        if (!on)
            return;
        option->setShareHover(true);
        ui->shareDataChoice = true;
        next->setEnabled(true);
    });
    connect(later, &QRadioButton::toggled, this, [this, option, next](bool on) {
        if (!on)
            return;
        option->setShareHover(false);
        ui->shareDataChoice = false;
        next->setEnabled(true);
    });

    // The ring level with the middle of the text's first line, as the option reads as one line.
    constexpr int ringSize = 16;
    constexpr int shareTextTop = 22;
    const QRect firstLine = shareText->firstLineRect();
    // Centres the 16-pixel ring on the text's first line: with a first line at top 0 and 20 pixels
    // high, ringTop is 22 + 0 + (20 - 16) / 2 = 24.
    const int ringTop = shareTextTop + firstLine.top() + (firstLine.height() - ringSize) / 2;
    // Both the ring and the text are aligned to the panel's top, so ringTop and shareTextTop count
    // from the same edge.
    body->place(share)
        .width(ringSize)
        .height(ringSize)
        .margin(32, ringTop, 0, 8)
        .alignTopWithPanel()
        .alignLeftWithPanel();
    body->place(shareText)
        .margin(56, shareTextTop, 0, 16)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel();
    // Aligned with the text, not the ring, so the details sit indented under the share answer's
    // words.
    body->place(details)
        .margin(56, 0, 32, 0)
        .below(shareText)
        .alignLeftWith(shareText)
        .alignRightWithPanel();
    body->place(later)
        .margin(32, 16, 0, 8)
        .below(details)
        .alignLeftWith(share)
        .alignRightWithPanel();
    body->place(next).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    // Tab visits the ring, the text's links, the other answer and Next in reading order.
    chainTabOrder({share, shareText, later, next});
    setPageFocus(share);

    auto wait = startWaiting();
    answerOnClick(next, wait, 0);
    co_await answerOf(wait);
    // The wait's 0 carries nothing; the answer is the choice the toggle handlers stored, and Next
    // can only be enabled by one of them.
    co_return ui->shareDataChoice;
}

} // namespace lumo::ui
