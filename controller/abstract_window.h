#pragma once

#include "core/localized_strings.h"

#include <QCoroTask>
#include <QString>

namespace lumo {

// The pages the controller awaits. Implemented by the real window and by test doubles.
// Every operation runs on the UI thread. A page still waiting when the window closes
// ends with OperationCancelled.
class AbstractWindow {
public:
    virtual ~AbstractWindow() = default;

    // Completes on "Next", which is also the acceptance of the agreements.
    virtual QCoro::Task<> showLanguagePage() = 0;
    // Always 0.
    virtual QCoro::Task<int> showExpiredInstallerPage() = 0;
    // 0 open the product, 1 repair, 2 uninstall.
    virtual QCoro::Task<int> showAlreadyInstalledPage() = 0;
    virtual QCoro::Task<> showPreviousVersionInstalled(QString version) = 0;
    // True when the user agrees to share usage data.
    virtual QCoro::Task<bool> askIfUserAgreeShareData() = 0;
    // 0 "OK", 1 "Open Logs".
    virtual QCoro::Task<int> showError(QString text) = 0;
    // Always 0.
    virtual QCoro::Task<int> showErrorDetailed(QString title, QString text, QString hint) = 0;
    virtual void showProgress(TextId title, TextId subtitle, int percent) = 0;
    virtual void setProgress(int percent) = 0;
    // Closing the window ends the application.
    virtual void close() = 0;
};

} // namespace lumo
