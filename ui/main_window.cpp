/*
 * Builds and runs the installer's frameless, fixed-size main window: nested RelativePanels for the
 * title bar, banner, content, page header and body, plus helpers for making texts and buttons.
 * Pages are coroutines that call resetPage, fill the header and body, then call startWaiting and
 * answerOf. answerOnClick wires buttons to the OneShotWait, and close or destruction abandons
 * every pending wait so suspended pages end. A close request first shows a cancel confirmation,
 * and only its Yes runs the clean-up callback and closes. The title bar handles dragging and hover
 * itself, and other threads post work through dispatchToUIThread.
 */
#include "ui/main_window.h"

#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "ui/accessibility.h"
#include "ui/agreement_note.h"
#include "ui/eula_view.h"
#include "ui/fixed_line_label.h"
#include "ui/focus_visibility.h"
#include "ui/relative_panel.h"
#include "ui/ui_thread_dispatch.h"
#include "ui/window_elements.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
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

void fillBackground(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(color));
    widget->setPalette(palette);
    // Without autofill the Window colour set above would not be painted behind the widget.
    widget->setAutoFillBackground(true);
}

} // namespace

const QString& text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

// Both roles are set, so labels, which paint with WindowText, and text widgets, which paint with
// Text, follow the same colour.
void setTextColor(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    palette.setColor(QPalette::Text, QColor::fromRgba(color));
    widget->setPalette(palette);
}

QLabel* makeText(QWidget* parent, const QString& value, qreal pixelSize, QRgb color, bool wrap,
                 Qt::Alignment alignment, QFont::Weight weight, qreal lineHeight) {
    // A positive lineHeight gives a FixedLineLabel with that fixed spacing; 0 or a negative value
    // gives a plain QLabel using the font's own spacing.
    auto* label = lineHeight > 0 ? new FixedLineLabel(lineHeight, parent) : new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setFont(uiFont(pixelSize, weight));
    setTextColor(label, color);
    label->setWordWrap(wrap);
    label->setAlignment(alignment);
    return label;
}

void fitButtonToText(QPushButton* button, int minimumWidth) {
    // Polishing first applies the style sheet's font, so the measurement below uses the font the
    // button will actually draw with.
    button->ensurePolished();
    // Room for the style's padding on both sides.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 24;
    // For example, text 100 px wide needs 124; with a minimum of 156 the button is fixed at 156.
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
    // Using the current width as the minimum means the button never gets narrower than makeButton
    // made it.
    fitButtonToText(button, button->width());
    return button;
}

void chainTabOrder(std::initializer_list<QWidget*> widgets) {
    // Links each widget to the next in Tab order; an empty or one-item list changes nothing.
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
    // A frame named by its title, as assistive tools expect of a program's window.
    setAccessibleRole(this, QAccessible::Window);
    setWindowTitle(text(TextId::installerTitle));
    setFixedSize(logicalWidth, logicalHeight);
    // The window, not the main panel, fills the background: a window wholly covered by an
    // opaque child gets no paint event of its own, and the start-up bench waits for one.
    fillBackground(this, palette::grayDarkest);
    // The window is centred on the primary screen; with no screen it keeps its default position.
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
    // Published only after the whole tree exists, so hasMainPanel and dispatchToUIThread see a
    // panel only once it is fully built.
    dispatchTarget.store(ui->mainPanel);
    // Not laid out here: every page lays the window out, and showing it does too.
}

MainWindow::~MainWindow() {
    // Stops any policy request that is still running before the window goes away.
    if (policy)
        policy->cancelPolicyRequest();
    // Cleared first, so work posted from other threads from now on is dropped with a warning.
    dispatchTarget.store(nullptr);
    // The list is emptied before the waits are abandoned, so nothing that runs on abandonment
    // finds them still listed.
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

void MainWindow::buildTitleBar() {
    auto* titleBar = ui->titleBar = new RelativePanel(ui->mainPanel);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    fillBackground(titleBar, palette::black);
    // Tracking delivers mouse moves with no button held, so eventFilter can update hover as the
    // pointer crosses the title bar.
    titleBar->setMouseTracking(true);
    titleBar->installEventFilter(this);

    ui->closeButton = makeTitleBarButton(Glyph::cross, titleBar);
    ui->minimizeButton = makeTitleBarButton(Glyph::dash, titleBar);
    for (auto [button, objectName] : {std::tuple{ui->closeButton.button, "closeButton"},
                                      std::tuple{ui->minimizeButton.button, "minimizeButton"}}) {
        button->setObjectName(QString::fromLatin1(objectName));
        // Keyboard users close with Escape or Alt+F4; Tab stays on the page.
        button->setFocusPolicy(Qt::NoFocus);
        // The filter sees Enter and Leave on each button to drive its hover look.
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
    // Fills the title and the buttons' names in the current language; onLocaleChanged calls this
    // again.
    showWindowTexts();

    // The title bar spans the window's top edge at a fixed height; the banner and content are
    // placed below it.
    ui->mainPanel->place(titleBar)
        .alignTopWithPanel()
        .alignLeftWithPanel()
        .alignRightWithPanel()
        .height(titleBarHeight);
}

void MainWindow::showWindowTexts() {
    setWindowTitle(text(TextId::installerTitle));
    ui->windowTitleText->setText(text(TextId::installerTitle));
    ui->closeButton.button->setAccessibleName(text(TextId::close));
    ui->minimizeButton.button->setAccessibleName(text(TextId::minimize));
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

    ui->logoImage = new QLabel(mainPanel);
    ui->logoImage->setObjectName(QStringLiteral("logoImage"));
    // The logo sits 28 px in from the banner's top-left corner.
    mainPanel->place(ui->logoImage)
        .width(107)
        .height(56)
        .margin(28, 28, 0, 0)
        .alignTopWith(ui->bannerImage)
        .alignLeftWith(ui->bannerImage);

    auto* content = ui->contentPanel = new RelativePanel(mainPanel);
    content->setObjectName(QStringLiteral("contentPanel"));
    mainPanel->place(content)
        .below(ui->titleBar)
        .alignRightWithPanel()
        .alignBottomWithPanel()
        .rightOf(ui->bannerImage);

    auto* page = ui->pagePanel = new RelativePanel(content);
    page->setObjectName(QStringLiteral("pagePanel"));
    content->place(page)
        .alignLeftWithPanel()
        .alignTopWithPanel()
        .alignRightWithPanel()
        .alignBottomWithPanel();

    auto* header = ui->headerPanel = new RelativePanel(page);
    header->setObjectName(QStringLiteral("headerPanel"));
    page->place(header).alignTopWithPanel().alignRightWithPanel().alignLeftWithPanel();

    // Both texts wrap and may grow past their height rather than be cut in long languages.
    ui->pageTitle =
        makeText(header, {}, 16, palette::yellow, true, Qt::AlignCenter, QFont::Normal, 20);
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

    auto* body = ui->bodyPanel = new RelativePanel(page);
    body->setObjectName(QStringLiteral("bodyPanel"));
    page->place(body)
        .below(header)
        .alignBottomWithPanel()
        .alignRightWithPanel()
        .alignLeftWithPanel();

    auto* bar = ui->progressBar = new QProgressBar(page);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(-1, 100);
    // The value starts at the range's minimum, so no chunk is drawn.
    bar->setValue(-1);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #4B4B4B; border: none; "
                                      "border-radius: 2px; }"
                                      "QProgressBar::chunk { background: #C0C0C0; "
                                      "border-radius: 2px; }"));
    // The progress page's focus, so a screen reader announces it with its caption and value.
    bar->setFocusPolicy(Qt::TabFocus);
    // The bar is centred in the page panel, 496 wide and 4 high; the caption and percentage hang
    // below it.
    page->place(bar).width(496).height(4).centerHorizontallyInPanel().centerVerticallyInPanel();

    ui->progressCaption = makeText(page, {}, 12, palette::grayText, true,
                                   Qt::AlignLeft | Qt::AlignTop, QFont::Normal, 18);
    ui->progressCaption->setObjectName(QStringLiteral("progressCaption"));
    // Focused in place of the bar while a repeated step keeps the bar hidden.
    ui->progressCaption->setFocusPolicy(Qt::TabFocus);
    page->place(ui->progressCaption)
        .margin(0, 11, 0, 0)
        .maxWidth(400)
        .below(bar)
        .alignLeftWith(bar);
    ui->progressPercentText = makeText(page, QStringLiteral("-1%"), 16, palette::white, true,
                                       Qt::AlignRight | Qt::AlignTop, QFont::Normal, 18);
    ui->progressPercentText->setObjectName(QStringLiteral("progressPercentText"));
    // The percentage sits 11 px under the bar, flush with its right end, and the caption flush
    // with its left.
    page->place(ui->progressPercentText).margin(0, 11, 0, 0).below(bar).alignRightWith(bar);
    // Until the first page the empty bar says "working"; a "-1%" beside it would say nothing.
    ui->progressPercentText->hide();

    // The error overlay covers only the page, while the cancel overlay covers the whole content
    // area. Both fill their parent and start hidden.
    for (auto [overlay, parent] : {std::pair{&ui->errorPanel, page}, {&ui->cancelPanel, content}}) {
        *overlay = new RelativePanel(parent);
        parent->place(*overlay)
            .alignLeftWithPanel()
            .alignTopWithPanel()
            .alignRightWithPanel()
            .alignBottomWithPanel();
        (*overlay)->hide();
    }
    ui->errorPanel->setObjectName(QStringLiteral("errorPanel"));
    ui->cancelPanel->setObjectName(QStringLiteral("cancelPanel"));
    // Announced as a dialog, named later by initCancelConfirmation with the question it asks.
    setAccessibleRole(ui->cancelPanel, QAccessible::Dialog);
}

void MainWindow::setClosedHandler(std::function<void()> handler) {
    closedHandler = std::move(handler);
}

bool MainWindow::hasMainPanel(const char* operation) const {
    // Reports whether the main panel has been published, logging a warning when it has not.
    if (dispatchTarget.load())
        return true;
    logWarning("{} called but main panel is null, exiting", operation);
    return false;
}

void MainWindow::updatePageLayout() {
    ui->mainPanel->updateLayout();
}

// Brings the page back to an empty state; every page calls this before building its own elements.
void MainWindow::resetPage() {
    // A pop-up belongs to the page it was opened from.
    if (ui->eulaView)
        ui->eulaView->close();
    if (policy)
        policy->closePopup();
    FocusVisibility::instance().hideUntilKeyboardMoves();
    ui->pageFocus = nullptr;
    ui->pageTitle->clear();
    ui->pageSubtitle->clear();
    // The note belongs to the window; only the page's own elements go.
    ui->agreementNote->hide();
    // The note may have been placed in the body panel, so it is moved back to the window before
    // deleteChildren would delete it with the page.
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
    // Answered waits are dropped; unanswered ones stay so close or the destructor can abandon
    // them.
    std::erase_if(pendingPages, [](const auto& wait) { return wait->isSettled(); });
}

void MainWindow::setPageFocus(QWidget* widget) {
    // Remembered so hideCancelConfirmation can return focus here when nothing better remains.
    ui->pageFocus = widget;
    // Under the cancel confirmation the page waits: focus comes to it when that closes.
    if (!ui->pagePanel->isHidden())
        widget->setFocus(Qt::OtherFocusReason);
}

std::shared_ptr<OneShotWait> MainWindow::startWaiting() {
    // Each wait is listed so it can be abandoned if the window closes.
    auto wait = std::make_shared<OneShotWait>();
    pendingPages.push_back(wait);
    updatePageLayout();
    // Emitted only after layout, so listeners see the page in its final geometry.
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
    // Later calls do nothing. The flag is set first, so closeEvent now accepts and
    // onCloseRequested returns at once.
    if (closed)
        return;
    closed = true;
    ui->mainPanel->hide();
    // hide sends no close event, so the confirmation is not shown again.
    hide();
    if (closedHandler)
        closedHandler();
    // Suspended pages end with OperationCancelled once their waits are abandoned.
    for (auto& wait : std::exchange(pendingPages, {}))
        wait->abandon();
}

int MainWindow::hitTest(QPoint globalPosition) const {
    const QPoint position = ui->mainPanel->mapFromGlobal(globalPosition);
    bool inTitleBar = false;
    bool onMinimize = false;
    bool onClose = false;
    // Walks from the deepest widget under the point up to the main panel, noting every title bar
    // part passed on the way.
    for (QWidget* widget = ui->mainPanel->childAt(position); widget && widget != ui->mainPanel;
         widget = widget->parentWidget()) {
        inTitleBar = inTitleBar || widget == ui->titleBar;
        onMinimize = onMinimize || widget == ui->minimizeButton.button;
        onClose = onClose || widget == ui->closeButton.button;
    }
    // Any point outside the title bar is client area; the buttons lie inside it, so they are
    // tested before the caption.
    if (!inTitleBar)
        return hitClient;
    if (onMinimize)
        return hitMinimizeButton;
    if (onClose)
        return hitCloseButton;
    return hitCaption;
}

void MainWindow::updateHover(int hitCode) {
    // When the pointer is over minimize, the close button's hover is left as it was.
    ui->minimizeButton.setHover(hitCode == hitMinimizeButton);
    if (hitCode != hitMinimizeButton)
        ui->closeButton.setHover(hitCode == hitCloseButton);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->titleBar) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            // Only a left press on the bare caption starts a system move; the press is consumed so
            // nothing else handles it.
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
        // Entering a button goes through updateHover; leaving clears only that button's hover.
        if (event->type() == QEvent::Enter)
            updateHover(minimize ? hitMinimizeButton : hitCloseButton);
        else if (event->type() == QEvent::Leave)
            (minimize ? ui->minimizeButton : ui->closeButton).setHover(false);
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::leaveEvent(QEvent* event) {
    // Leaving the window clears both buttons, since their own Leave events may never come.
    ui->minimizeButton.setHover(false);
    ui->closeButton.setHover(false);
    QWidget::leaveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once close has run, a close event is accepted so the window really goes.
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
    // The flag keeps this to the first paint. The zero-delay timer runs after the paint returns to
    // the event loop, so the window is on screen before firstPainted fires and the pictures and
    // pop-ups load.
    if (!popupsQueued) {
        popupsQueued = true;
        QTimer::singleShot(0, this, [this] {
            Q_EMIT firstPainted();
            loadPictures();
            initPopups();
        });
    }
}

void MainWindow::loadPictures() {
    // The banner and the logo are decoration: decoded on other threads once the first page
    // is on screen, their loading (an image plugin, the decoder's library) never holds it up.
    showPictureWhenLoaded(ui->bannerImage, bannerPicture,
                          QSize(bannerWidth, logicalHeight - titleBarHeight));
    showPictureWhenLoaded(ui->logoImage, logoPicture, QSize(107, 56));
}

void MainWindow::initPopups() {
    // Each pop-up is made only if it does not exist yet.
    if (!ui->eulaView)
        initEulaView();
    if (!policy)
        initPrivacyPolicy();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // A pop-up closes with Escape by itself; the confirmation answers "No" to it.
    if (event->key() == Qt::Key_Escape) {
        // Escape toggles: it opens the confirmation and, while that shows, answers No.
        if (ui->cancelPanel->isVisible())
            hideCancelConfirmation();
        else
            onCloseRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::onCloseRequested() {
    if (closed)
        return;
    // Closing them first gives focus back to the page, where the confirmation takes it from.
    if (ui->eulaView)
        ui->eulaView->close();
    if (policy)
        policy->closePopup();
    // Focus is remembered only on the first request and only inside the page; a repeat request
    // would otherwise remember the confirmation's own button.
    if (!ui->cancelPanel->isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        ui->focusBeforeCancel = ui->pagePanel->isAncestorOf(focused) ? focused : nullptr;
    }
    // Rebuilt on every request, so its texts follow the current language.
    ui->cancelPanel->deleteChildren();
    QPushButton* no = initCancelConfirmation();
    ui->cancelPanel->show();
    ui->cancelPanel->raise();
    // Hiding the page makes setPageFocus only record focus until the confirmation closes.
    ui->pagePanel->hide();
    ui->contentPanel->updateLayout();
    // No takes focus, so Enter on an unchanged confirmation keeps the installer running.
    no->setFocus(Qt::OtherFocusReason);
}

QPushButton* MainWindow::initCancelConfirmation() {
    RelativePanel* panel = ui->cancelPanel;
    // Opaque, so nothing of the content beneath shows through.
    fillBackground(panel, palette::grayDarkest);
    panel->setAccessibleName(text(TextId::confirmCancel));

    QPushButton* yes = makePageButton(text(TextId::yes), false, panel);
    yes->setObjectName(QStringLiteral("cancelYes"));
    QPushButton* no = makePageButton(text(TextId::no), true, panel);
    no->setObjectName(QStringLiteral("cancelNo"));
    panel->place(yes).margin(0, 0, 16, 32).alignBottomWithPanel().alignRightWithPanel();
    // No stands left of Yes, bottom-aligned with it; the Tab order then runs No to Yes.
    panel->place(no).margin(0, 0, 16, 32).alignBottomWith(yes).leftOf(yes);

    auto [message, icon] = addWarningMessage(panel, yes, 32);
    QLabel* question = makeText(message, text(TextId::confirmCancel), 12, palette::white, true,
                                Qt::AlignHCenter | Qt::AlignBottom);
    question->setObjectName(QStringLiteral("cancelQuestion"));
    // The question's top margin of 228 puts it 20 px below the icon, whose bottom is at 176 + 32 =
    // 208.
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
    return no;
}

// Makes a centred panel with a warning icon 176 px from its top and the given gap below it. It
// returns the panel and the icon so the caller can place its text under the icon.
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
        .maxWidth(contentWidth - 64)
        .alignTopWithPanel()
        .above(lowestButton)
        .centerHorizontallyInPanel();
    return {message, icon};
}

void MainWindow::hideCancelConfirmation() {
    // Does nothing when the confirmation is not showing, so Escape and No cannot both act.
    if (!ui->cancelPanel->isVisible())
        return;
    // Read before dismissCancelConfirmation clears it.
    const QPointer<QWidget> before = ui->focusBeforeCancel;
    dismissCancelConfirmation();
    QWidget* back =
        before && before->isVisible() && before->isEnabled() ? before.data() : ui->pageFocus.data();
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

void MainWindow::dismissCancelConfirmation() {
    ui->cancelPanel->hide();
    ui->pagePanel->show();
    ui->focusBeforeCancel = nullptr;
}

void MainWindow::dispatchToUIThread(std::function<void()> action) {
    RelativePanel* panel = dispatchTarget.load();
    // Work arriving before the panel is published or after the destructor cleared it is dropped
    // with a warning.
    if (!panel) {
        logWarning("{} called but main panel is null, exiting", "dispatchToUIThread");
        return;
    }
    // A thread with no event dispatcher would never run the queued work, so it is refused here.
    if (!QAbstractEventDispatcher::instance(panel->thread())) {
        logWarning("Cannot dispatch to UI thread: dispatcher is null");
        return;
    }
    try {
        // Runs the action later on the panel's thread; any exception while queuing is logged,
        // never passed to the caller.
        queueOnThreadOf(panel, std::move(action));
    } catch (...) {
        logWarning("Exception in dispatchToUIThread");
    }
}

} // namespace lumo::ui
