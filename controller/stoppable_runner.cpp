/*
 * Wraps a ProgramRunner so that one stop() ends the installation's child processes and refuses
 * every later start. Captured runs are counted under a mutex, which lets stop keep ending package
 * manager processes until that count is zero or the deadline passes. Each counted run pairs
 * beginRun with finishRun.
 */
#include "controller/stoppable_runner.h"

#include "controller/package_manager_driver.h"

#include <chrono>

namespace lumo {

namespace {

using namespace std::chrono_literals;

// At most 1500 ms of scanning, in waits of 50 ms, which is about thirty rounds.
constexpr auto longestStop = 1500ms;
constexpr auto stopRound = 50ms;

} // namespace

StoppableRunner::StoppableRunner(ProgramRunner& runner, QString packageManagerImageName)
    : runner(runner)
    , imageName(std::move(packageManagerImageName)) {}

// Fire-and-forget starts are only refused after stop; one started just before is not counted.
bool StoppableRunner::runAsCurrentUser(const QString& command) {
    return !isStopped() && runner.runAsCurrentUser(command);
}

bool StoppableRunner::runProgram(const QString& command, const QString& workingFolder) {
    return !isStopped() && runner.runProgram(command, workingFolder);
}

std::optional<CapturedRun>
StoppableRunner::runAndCapture(const QString& command, const QString& workingFolder,
                               const std::function<void(const QByteArray&)>& onOutput) {
    if (!beginRun())
        return std::nullopt;
    // The wrapped runner is called outside the lock, so stop() can take it while this run blocks.
    std::optional<CapturedRun> run = runner.runAndCapture(command, workingFolder, onOutput);
    finishRun();
    return run;
}

// Passed straight through, even after stop.
bool StoppableRunner::stopProcesses(const QString& name) {
    return runner.stopProcesses(name);
}

void StoppableRunner::stop() {
    {
        std::lock_guard guard(lock);
        if (stopped)
            return;
        stopped = true;
    }
    // A run may have begun just before and its process appear only after a scan: scan again
    // until every run has seen its process end.
    const auto deadline = std::chrono::steady_clock::now() + longestStop;
    for (;;) {
        stopPackageManager(runner, imageName);
        std::unique_lock guard(lock);
        // The wait ends early once finishRun brings activeRuns to zero; otherwise another scan
        // after 50 ms catches a process that appeared late.
        if (runEnded.wait_for(guard, stopRound, [this] { return activeRuns == 0; }) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

bool StoppableRunner::isStopped() const {
    std::lock_guard guard(lock);
    return stopped;
}

bool StoppableRunner::beginRun() {
    std::lock_guard guard(lock);
    if (stopped)
        return false;
    ++activeRuns;
    return true;
}

void StoppableRunner::finishRun() {
    {
        std::lock_guard guard(lock);
        --activeRuns;
    }
    // Notified after the lock is released, so the waiting stop() can take it at once.
    runEnded.notify_all();
}

} // namespace lumo
