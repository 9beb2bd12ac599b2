#pragma once

#include "controller/abstract_window.h"
#include "controller/controller_services.h"
#include "core/cancellation.h"
#include "core/install_options.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

class SingleInstanceMutex;

// The decision flow from the instance lock to the hand-over to the installation steps.
class Controller {
public:
    Controller(AbstractWindow& window, ControllerServices services, QStringList repositories,
               QString requestedVersion, bool noDefaultRepo);
    ~Controller();

    // Runs once. Starts at once on the calling (UI) thread and runs to its first wait.
    QCoro::Task<> process(std::optional<InstallOptions> installOptions,
                          std::optional<QString> quietParamsPath);

    // Ends the flow at its current or next wait with "User cancelled installation.".
    void cancel() { cancellation.cancel(); }
    bool isRunning() const { return running; }
    bool isCancelled() const { return cancellation.isCancelled(); }
    // For work that must end its own way when the flow is cancelled.
    CancellationToken cancellationToken() const { return cancellation; }
    const QStringList& repositories() const { return repositoryList; }

    // Awaits the task unless the flow is cancelled first (checked before and after).
    template <typename T> QCoro::Task<T> await(QCoro::Task<T> task) {
        return cancellable(std::move(task), cancellation);
    }

    // The error pages a flow ends on. Each is started and left to finish by itself.
    void reportInstanceRunning();
    void reportConnectionFailure();
    void reportExpiredInstaller();
    void reportInstallFailure();

    // Loads the metadata once more after the network came back, unless some is already there.
    QCoro::Task<bool> reloadAfterReconnect();

    bool isQuiet() const { return quiet; }
    AbstractWindow& pages() { return window; }

    int progressPercent = 0;
    std::mutex progressLock;

private:
    QCoro::Task<> decide(std::optional<InstallOptions> installOptions,
                         std::optional<QString> quietParamsPath);
    QCoro::Task<> finishAfterPage(QCoro::Task<int> page);
    bool startProgram(const QString& command, bool asCurrentUser, SingleInstanceMutex& lock);
    void closeAndQuit();

    AbstractWindow& window;
    ControllerServices services;
    QStringList repositoryList;
    bool noDefaultRepo;
    QString requestedVersion;
    std::unique_ptr<MetaDataSource> metaDataProvider;
    CancellationToken cancellation;
    bool running = false;
    bool quiet = false;
};

} // namespace lumo
