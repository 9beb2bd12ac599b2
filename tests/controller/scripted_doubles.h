#pragma once

#include "controller/controller.h"
#include "core/one_shot_wait.h"

#include <QStringList>
#include <map>
#include <memory>

namespace lumo::test {

// One journal of everything the flow asked of the window and the services, in order.
using Journal = QStringList;

// Answers each page from a script; a page without a scripted answer waits until answer() or
// close(). Answers arrive from the event loop, as a user's click would.
class ScriptedWindow : public AbstractWindow {
public:
    explicit ScriptedWindow(Journal& journal)
        : journal(journal) {}

    std::map<QString, int> answers; // page name -> answer
    int languageChosenOnPage = -1;  // a locale the language page switches to

    QCoro::Task<> showLanguagePage() override;
    QCoro::Task<int> showExpiredInstallerPage() override;
    QCoro::Task<int> showAlreadyInstalledPage() override;
    QCoro::Task<> showPreviousVersionInstalled(QString version) override;
    QCoro::Task<bool> askIfUserAgreeShareData() override;
    QCoro::Task<int> showError(QString text) override;
    QCoro::Task<int> showErrorDetailed(QString title, QString text, QString hint) override;
    void showProgress(TextId title, TextId subtitle, int percent) override;
    void setProgress(int percent) override;
    void close() override;

    // Answers the page that waits now; false when none waits.
    bool answerWaitingPage(int value);
    bool isWaiting() const { return waiting && !waiting->isSettled(); }
    bool isClosed() const { return closed; }
    std::function<void()> onClose;

private:
    QCoro::Task<int> page(QString name);

    Journal& journal;
    std::shared_ptr<OneShotWait> waiting;
    bool closed = false;
};

struct ScriptedServices {
    explicit ScriptedServices(Journal& journal)
        : journal(journal) {}

    Journal& journal;
    bool repositoriesValid = true;
    bool metaDataLoads = true;
    bool reloadSucceeds = false;
    bool payloadReadable = true;
    bool payloadThrows = false;
    std::optional<QByteArray> timestamp = QByteArray("2026-12-10T10:00:00Z");
    std::optional<QByteArray> installerId = QByteArray("mpid-7");
    bool expired = false;
    std::optional<InstalledProduct> product;
    bool productUsable = true;
    RepairMode repairMode = RepairMode::Regular;
    bool programStarts = true;
    bool consentQuestionNeeded = true;
    bool consentThrows = false;
    // Whether the instance lock was free for others when a program was started.
    std::optional<bool> lockFreeAtProgramStart;
    std::optional<InstallRequest> lastRequest;
    // Each metaData() call of a loaded source takes the next list; the last one repeats.
    QList<QList<MetaData>> metaDataLists;
    // The installation steps to hand over to instead of recording the request.
    InstallSequence* installSequence = nullptr;

    ControllerServices services();

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

} // namespace lumo::test
