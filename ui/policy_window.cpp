/*
 * Wires the privacy-policy pop-up into the main window: the view's host is the content panel, it
 * covers the page panel while open, and the controller's completions go through the window's
 * UI-thread dispatcher. privacyPolicy calls initPopups before it dereferences the controller.
 */
#include "ui/main_window.h"

#include "documents/policy_address.h"
#include "ui/policy_controller.h"
#include "ui/policy_view.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

namespace lumo::ui {

void MainWindow::initPrivacyPolicy() {
    auto* view = new PolicyView(ui->contentPanel, hasCachedPolicy(defaultPolicyBase));
    view->setCoveredContent(ui->pagePanel);
    policy = std::make_unique<PolicyController>(*view, ui->mainPanel);
    policy->setDispatcher(
        [this](std::function<void()> action) { dispatchToUIThread(std::move(action)); });
}

PolicyController& MainWindow::privacyPolicy() {
    initPopups();
    return *policy;
}

void MainWindow::openPrivacyPolicy(PolicyLinkSource source) {
    privacyPolicy().openFromLink(source);
}

} // namespace lumo::ui
