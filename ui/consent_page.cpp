#include "core/one_shot_wait.h"
#include "ui/main_window.h"
#include "ui/page_text.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace lumo::ui {

namespace {

// A click on the share text chooses sharing, as a click on its radio button does.
class ClickChecks : public QObject {
public:
    ClickChecks(QWidget* text, QRadioButton* radio)
        : QObject(text)
        , radio(radio) {
        text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            radio->setChecked(true);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QRadioButton* radio;
};

} // namespace

QCoro::Task<bool> MainWindow::askIfUserAgreeShareData() {
    resetPage();
    ui->pageTitle->setText(text(TextId::beforeWeStart));
    ui->pageSubtitle->setText(text(TextId::selectAction));
    RelativePanel* body = ui->bodyPanel;

    // The privacy-policy link inside the share text comes with the agreement texts.
    const QString shareOffer = withoutMarkup(text(TextId::shareDataOffer));
    QRadioButton* share = makeRadioButton({}, body);
    share->setObjectName(QStringLiteral("shareRadio"));
    share->setAccessibleName(shareOffer);
    // Just the ring: the style's minimum width for labelled radio buttons would lay it over
    // its text.
    share->setStyleSheet(styleSheetText() +
                         QStringLiteral("QRadioButton#shareRadio { min-width: 0px; }"));
    QLabel* shareText =
        makeText(body, shareOffer, 12, palette::gray, true, Qt::AlignLeft | Qt::AlignTop);
    shareText->setObjectName(QStringLiteral("shareText"));
    new ClickChecks(shareText, share);
    QLabel* details = makeText(body, text(TextId::dataUsageDetails), 10, palette::gray, true,
                               Qt::AlignLeft | Qt::AlignTop);
    details->setObjectName(QStringLiteral("detailsText"));
    QRadioButton* later = makeRadioButton(text(TextId::decideLater), body);
    later->setObjectName(QStringLiteral("laterRadio"));
    later->setAccessibleName(later->text());
    QPushButton* next = makePageButton(text(TextId::next), true, body);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setEnabled(false);

    body->place(share).width(16).margin(32, 16, 0, 8).alignTopWithPanel().alignLeftWithPanel();
    body->place(shareText)
        .margin(56, 22, 0, 16)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel();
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

    const auto choose = [this, next, shareText](bool shareData) {
        ui->shareDataChoice = shareData;
        setTextColor(shareText, shareData ? palette::white : palette::gray);
        next->setEnabled(true);
    };
    connect(share, &QRadioButton::toggled, this, [choose](bool on) {
        if (on)
            choose(true);
    });
    connect(later, &QRadioButton::toggled, this, [choose](bool on) {
        if (on)
            choose(false);
    });
    chainTabOrder({share, later, next});
    share->setFocus();

    auto wait = startWaiting();
    answerOnClick(next, wait, 0);
    co_await answerOf(wait);
    co_return ui->shareDataChoice;
}

} // namespace lumo::ui
