#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace lumo::platform {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the event loop's thread, so an interrupted
// run ends the way a closed window does: the flow is cancelled, logged, and the lock freed.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumo::platform
