#include "ui/main_window.h"

#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "ui/agreement_note.h"
#include "ui/eula_view.h"
#include "ui/relative_panel.h"
#include "ui/ui_thread_dispatch.h"
#include "ui/window_elements.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace lumo::ui {

namespace {

// The banner picture is 912 x 1440 pixels and fills the height below the title bar; its
// width is fixed up front so the content area does not move when the picture arrives.
constexpr int bannerWidth = (MainWindow::logicalHeight - MainWindow::titleBarHeight) * 912 / 1440;

void fillBackground(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

const QString& text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

void setTextColor(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    palette.setColor(QPalette::Text, QColor::fromRgba(color));
    widget->setPalette(palette);
}

QLabel* makeText(QWidget* parent, const QString& value, qreal pixelSize, QRgb color, bool wrap,
                 Qt::Alignment alignment, QFont::Weight weight) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setFont(uiFont(pixelSize, weight));
    setTextColor(label, color);
    label->setWordWrap(wrap);
    label->setAlignment(alignment);
    return label;
}

void fitButtonToText(QPushButton* button, int minimumWidth) {
    button->ensurePolished();
    // Room for the style's padding on both sides.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 24;
    button->setFixedWidth(std::max(minimumWidth, needed));
}

void setButtonText(QPushButton* button, const QString& value, int minimumWidth) {
    button->setText(value);
    button->setAccessibleName(value);
    fitButtonToText(button, minimumWidth);
}

QPushButton* makePageButton(const QString& value, bool primary, QWidget* parent) {
    QPushButton* button = makeButton(value, primary, parent);
    button->setAccessibleName(value);
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    fitButtonToText(button, button->width());
    return button;
}

void chainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

MainWindow::MainWindow(std::function<void()> cancelCleanup)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<WindowElements>())
    , cancelCleanup(std::move(cancelCleanup)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(text(TextId::installerTitle));
    setFixedSize(logicalWidth, logicalHeight);
    // The window, not the main panel, fills the background: a window wholly covered by an
    // opaque child gets no paint event of its own, and the start-up bench waits for one.
    fillBackground(this, palette::grayDarkest);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - logicalWidth) / 2,
             area.y() + (area.height() - logicalHeight) / 2);
    }

    ui->mainPanel = new RelativePanel(this);
    ui->mainPanel->setObjectName(QStringLiteral("mainPanel"));
    ui->mainPanel->setGeometry(0, 0, logicalWidth, logicalHeight);
    buildTitleBar();
    buildSkeleton();
    initAgreementNote();
    dispatchTarget.store(ui->mainPanel);
    updatePageLayout();
}

MainWindow::~MainWindow() {
    if (policy)
        policy->cancelPolicyRequest();
    dispatchTarget.store(nullptr);
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

void MainWindow::buildTitleBar() {
    auto* titleBar = ui->titleBar = new RelativePanel(ui->mainPanel);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    fillBackground(titleBar, palette::black);
    titleBar->setMouseTracking(true);
    titleBar->installEventFilter(this);

    ui->closeButton = makeTitleBarButton(Glyph::cross, titleBar);
    ui->minimizeButton = makeTitleBarButton(Glyph::dash, titleBar);
    for (auto [button, name, objectName] :
         {std::tuple{ui->closeButton.button, "Close", "closeButton"},
          std::tuple{ui->minimizeButton.button, "Minimize", "minimizeButton"}}) {
        button->setObjectName(QString::fromLatin1(objectName));
        button->setAccessibleName(QString::fromLatin1(name));
        // Keyboard users close with Escape or Alt+F4; Tab stays on the page.
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
    }
    titleBar->place(ui->closeButton.button)
        .alignBottomWithPanel()
        .alignRightWithPanel()
        .margin(0, 0, 16, 14);
    titleBar->place(ui->minimizeButton.button)
        .alignBottomWithPanel()
        .leftOf(ui->closeButton.button)
        .margin(0, 0, 16, 14);
    connect(ui->minimizeButton.button, &QPushButton::clicked, this, &QWidget::showMinimized);
    // The title bar's close asks, like every other close.
    connect(ui->closeButton.button, &QPushButton::clicked, this, [this] { QWidget::close(); });

    ui->windowTitleText = makeText(titleBar, text(TextId::installerTitle), 13, palette::white,
                                   false, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    ui->windowTitleText->setObjectName(QStringLiteral("windowTitleText"));
    // Bounded by the buttons, so a long title is cut rather than drawn under them.
    titleBar->place(ui->windowTitleText)
        .alignLeftWithPanel()
        .centerVerticallyInPanel()
        .leftOf(ui->minimizeButton.button)
        .margin(16, 0, 0, 0);

    ui->mainPanel->place(titleBar)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel()
        .height(titleBarHeight);
}

void MainWindow::buildSkeleton() {
    RelativePanel* mainPanel = ui->mainPanel;
    ui->bannerImage = new QLabel(mainPanel);
    ui->bannerImage->setObjectName(QStringLiteral("bannerImage"));
    mainPanel->place(ui->bannerImage)
        .below(ui->titleBar)
        .alignLeftWithPanel()
        .alignBottomWithPanel()
        .width(bannerWidth);
    showPictureWhenLoaded(ui->bannerImage, bannerPicture,
                          QSize(bannerWidth, logicalHeight - titleBarHeight));

    ui->logoImage = new QLabel(mainPanel);
    ui->logoImage->setObjectName(QStringLiteral("logoImage"));
    mainPanel->place(ui->logoImage)
        .width(107)
        .height(56)
        .margin(28, 28, 0, 0)
        .alignTopWith(ui->bannerImage)
        .alignLeftWith(ui->bannerImage);
    showPictureWhenLoaded(ui->logoImage, logoPicture, QSize(107, 56));

    auto* content = ui->contentPanel = new RelativePanel(mainPanel);
    content->setObjectName(QStringLiteral("contentPanel"));
    mainPanel->place(content)
        .below(ui->titleBar)
        .alignRightWithPanel()
        .alignBottomWithPanel()
        .rightOf(ui->bannerImage);

    auto* header = ui->headerPanel = new RelativePanel(content);
    header->setObjectName(QStringLiteral("headerPanel"));
    content->place(header).alignTopWithPanel().alignRightWithPanel().alignLeftWithPanel();

    // Both texts wrap and may grow past their height rather than be cut in long languages.
    ui->pageTitle = makeText(header, {}, 16, palette::yellow, true, Qt::AlignCenter);
    ui->pageTitle->setObjectName(QStringLiteral("pageTitle"));
    ui->pageSubtitle =
        makeText(header, {}, 12, palette::white, true, Qt::AlignHCenter | Qt::AlignBottom);
    ui->pageSubtitle->setObjectName(QStringLiteral("pageSubtitle"));
    // Whatever a subtitle holds, the page below keeps room for its buttons.
    ui->pageSubtitle->setMaximumHeight(96);
    header->place(ui->pageTitle)
        .margin(32, 48, 32, 0)
        .minHeight(48)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel();
    header->place(ui->pageSubtitle)
        .margin(32, 0, 32, 8)
        .minHeight(32)
        .below(ui->pageTitle)
        .alignLeftWithPanel()
        .alignRightWithPanel();

    auto* body = ui->bodyPanel = new RelativePanel(content);
    body->setObjectName(QStringLiteral("bodyPanel"));
    content->place(body)
        .below(header)
        .alignBottomWithPanel()
        .alignRightWithPanel()
        .alignLeftWithPanel();

    auto* bar = ui->progressBar = new QProgressBar(content);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(-1, 100);
    bar->setValue(-1);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #4B4B4B; border: none; "
                                      "border-radius: 2px; }"
                                      "QProgressBar::chunk { background: #C0C0C0; "
                                      "border-radius: 2px; }"));
    content->place(bar).width(496).height(4).centerHorizontallyInPanel().centerVerticallyInPanel();

    ui->progressCaption =
        makeText(content, {}, 12, palette::gray, true, Qt::AlignLeft | Qt::AlignTop);
    ui->progressCaption->setObjectName(QStringLiteral("progressCaption"));
    content->place(ui->progressCaption)
        .margin(0, 11, 0, 0)
        .maxWidth(400)
        .below(bar)
        .alignLeftWith(bar);
    ui->progressPercentText = makeText(content, QStringLiteral("-1%"), 16, palette::white, true,
                                       Qt::AlignRight | Qt::AlignTop);
    ui->progressPercentText->setObjectName(QStringLiteral("progressPercentText"));
    content->place(ui->progressPercentText).margin(0, 11, 0, 0).below(bar).alignRightWith(bar);
    // Until the first page the empty bar says "working"; a "-1%" beside it would say nothing.
    ui->progressPercentText->hide();

    for (RelativePanel** overlay : {&ui->errorPanel, &ui->cancelPanel}) {
        *overlay = new RelativePanel(content);
        content->place(*overlay)
            .alignLeftWithPanel()
            .alignTopWithPanel()
            .alignRightWithPanel()
            .alignBottomWithPanel();
        (*overlay)->hide();
    }
    ui->errorPanel->setObjectName(QStringLiteral("errorPanel"));
    ui->cancelPanel->setObjectName(QStringLiteral("cancelPanel"));
}

void MainWindow::setClosedHandler(std::function<void()> handler) {
    closedHandler = std::move(handler);
}

bool MainWindow::hasMainPanel(const char* operation) const {
    if (dispatchTarget.load())
        return true;
    logWarning("{} called but main panel is null, exiting", operation);
    return false;
}

void MainWindow::updatePageLayout() {
    ui->mainPanel->updateLayout();
}

void MainWindow::resetPage() {
    ui->pageTitle->clear();
    ui->pageSubtitle->clear();
    // The note belongs to the window; only the page's own elements go.
    ui->agreementNote->hide();
    if (ui->agreementNote->parentWidget() != this)
        ui->agreementNote->setParent(this);
    ui->agreementNote->clear();
    ui->bodyPanel->deleteChildren();
    ui->progressBar->hide();
    ui->progressCaption->hide();
    ui->progressPercentText->hide();
    ui->errorPanel->hide();
    if (policy)
        policy->cancelPolicyRequest();
    std::erase_if(pendingPages, [](const auto& wait) { return wait->isSettled(); });
}

std::shared_ptr<OneShotWait> MainWindow::startWaiting() {
    auto wait = std::make_shared<OneShotWait>();
    pendingPages.push_back(wait);
    updatePageLayout();
    Q_EMIT pageShown();
    return wait;
}

void MainWindow::answerOnClick(QAbstractButton* button, std::shared_ptr<OneShotWait> wait,
                               int answer) {
    // Queued: the answer lets the flow build the next page, which deletes this button.
    // A click on a finished page finds its wait settled and changes nothing.
    connect(
        button, &QAbstractButton::clicked, this, [wait, answer] { wait->answer(answer); },
        Qt::QueuedConnection);
}

QCoro::Task<int> MainWindow::answerOf(std::shared_ptr<OneShotWait> wait) {
    // A page built after the window closed can never be answered.
    if (closed)
        throw OperationCancelled();
    // Ends with OperationCancelled when the window closes first.
    co_return co_await *wait;
}

void MainWindow::close() {
    if (closed)
        return;
    closed = true;
    ui->mainPanel->hide();
    hide();
    if (closedHandler)
        closedHandler();
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

int MainWindow::hitTest(QPoint globalPosition) const {
    const QPoint position = ui->mainPanel->mapFromGlobal(globalPosition);
    bool inTitleBar = false;
    bool onMinimize = false;
    bool onClose = false;
    for (QWidget* widget = ui->mainPanel->childAt(position); widget && widget != ui->mainPanel;
         widget = widget->parentWidget()) {
        inTitleBar = inTitleBar || widget == ui->titleBar;
        onMinimize = onMinimize || widget == ui->minimizeButton.button;
        onClose = onClose || widget == ui->closeButton.button;
    }
    if (!inTitleBar)
        return hitClient;
    if (onMinimize)
        return hitMinimizeButton;
    if (onClose)
        return hitCloseButton;
    return hitCaption;
}

void MainWindow::updateHover(int hitCode) {
    ui->minimizeButton.setHover(hitCode == hitMinimizeButton);
    if (hitCode != hitMinimizeButton)
        ui->closeButton.setHover(hitCode == hitCloseButton);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->titleBar) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton &&
                hitTest(press->globalPosition().toPoint()) == hitCaption) {
                if (QWindow* window = windowHandle())
                    window->startSystemMove();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            updateHover(hitTest(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        }
    } else if (watched == ui->minimizeButton.button || watched == ui->closeButton.button) {
        const bool minimize = watched == ui->minimizeButton.button;
        if (event->type() == QEvent::Enter)
            updateHover(minimize ? hitMinimizeButton : hitCloseButton);
        else if (event->type() == QEvent::Leave)
            (minimize ? ui->minimizeButton : ui->closeButton).setHover(false);
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::leaveEvent(QEvent* event) {
    ui->minimizeButton.setHover(false);
    ui->closeButton.setHover(false);
    QWidget::leaveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed) {
        event->accept();
        return;
    }
    // The user's close only asks; the confirmation decides.
    event->ignore();
    onCloseRequested();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!popupsQueued) {
        popupsQueued = true;
        QTimer::singleShot(0, this, [this] { initPopups(); });
    }
}

void MainWindow::initPopups() {
    if (!ui->eulaView)
        initEulaView();
    if (!policy)
        initPrivacyPolicy();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onCloseRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::onCloseRequested() {
    if (closed)
        return;
    ui->cancelPanel->deleteChildren();
    initCancelConfirmation();
    if (ui->eulaView)
        ui->eulaView->close();
    if (policy)
        policy->closePopup();
    // Raised each time, so it also covers an error page that came after an earlier "No".
    ui->cancelPanel->show();
    ui->cancelPanel->raise();
    ui->contentPanel->updateLayout();
}

void MainWindow::initCancelConfirmation() {
    RelativePanel* panel = ui->cancelPanel;
    fillBackground(panel, palette::grayDarkest);

    QPushButton* yes = makePageButton(text(TextId::yes), false, panel);
    yes->setObjectName(QStringLiteral("cancelYes"));
    QPushButton* no = makePageButton(text(TextId::no), true, panel);
    no->setObjectName(QStringLiteral("cancelNo"));
    panel->place(yes).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    panel->place(no).margin(0, 0, 16, 32).alignBottomWith(yes).leftOf(yes);

    auto [message, icon] = addWarningMessage(panel, yes, 32);
    QLabel* question = makeText(message, text(TextId::confirmCancel), 12, palette::white, true,
                                Qt::AlignHCenter | Qt::AlignBottom);
    question->setObjectName(QStringLiteral("cancelQuestion"));
    message->place(question)
        .margin(0, 228, 0, 0)
        .alignHorizontalCenterWith(icon)
        .alignLeftWithPanel()
        .alignRightWithPanel();

    connect(no, &QPushButton::clicked, this, &MainWindow::hideCancelConfirmation);
    connect(
        yes, &QPushButton::clicked, this,
        [this] {
            if (cancelCleanup) {
                try {
                    cancelCleanup();
                } catch (...) {
                    // Clean-up is best effort; the window closes regardless.
                }
            }
            close();
        },
        Qt::QueuedConnection);
    chainTabOrder({no, yes});
    no->setFocus();
}

std::pair<RelativePanel*, QWidget*>
MainWindow::addWarningMessage(RelativePanel* overlay, QWidget* lowestButton, int iconBottomMargin) {
    auto* message = new RelativePanel(overlay);
    message->setObjectName(QStringLiteral("warningMessage"));
    auto* icon = new QLabel(message);
    icon->setObjectName(QStringLiteral("warningIcon"));
    message->place(icon)
        .width(32)
        .height(32)
        .margin(0, 176, 0, iconBottomMargin)
        .alignTopWithPanel()
        .centerHorizontallyInPanel();
    showPictureWhenLoaded(icon, warningPicture, QSize(32, 32));
    // Kept clear of the side edges and of the buttons, so a long text wraps instead of
    // running out of the window or under a button.
    overlay->place(message)
        .maxWidth(logicalWidth - bannerWidth - 64)
        .alignTopWithPanel()
        .above(lowestButton)
        .centerHorizontallyInPanel();
    return {message, icon};
}

void MainWindow::hideCancelConfirmation() {
    ui->cancelPanel->hide();
}

void MainWindow::dispatchToUIThread(std::function<void()> action) {
    RelativePanel* panel = dispatchTarget.load();
    if (!panel) {
        logWarning("{} called but main panel is null, exiting", "dispatchToUIThread");
        return;
    }
    if (!QAbstractEventDispatcher::instance(panel->thread())) {
        logWarning("Cannot dispatch to UI thread: dispatcher is null");
        return;
    }
    try {
        queueOnThreadOf(panel, std::move(action));
    } catch (...) {
        logWarning("Exception in dispatchToUIThread");
    }
}

} // namespace lumo::ui
