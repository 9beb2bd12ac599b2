#pragma once

#include "controller/program_runner.h"

#include <QString>
#include <condition_variable>
#include <mutex>

namespace lumo {

// The child processes of one installation, which a cancelled run ends all at once: stop() ends
// the package managers running now, and nothing starts afterwards. Shared with the workers
// that run the package manager, which may outlive the flow that started them.
class StoppableRunner : public ProgramRunner {
public:
    StoppableRunner(ProgramRunner& runner, QString packageManagerImageName);

    bool runAsCurrentUser(const QString& command) override;
    bool runProgram(const QString& command, const QString& workingFolder) override;
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString& workingFolder,
                  const std::function<void(const QByteArray&)>& onOutput) override;
    bool stopProcesses(const QString& imageName) override;

    // Ends the package manager's process trees until no captured run is left, for at most
    // about a second and a half. Called on the UI thread; later calls do nothing.
    void stop();
    bool isStopped() const;

private:
    // False when stopped; otherwise the run counts as active until finishRun().
    bool beginRun();
    void finishRun();

    ProgramRunner& runner;
    QString imageName;
    mutable std::mutex lock;
    std::condition_variable runEnded;
    bool stopped = false;
    int activeRuns = 0;
};

} // namespace lumo
