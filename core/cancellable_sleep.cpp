#include "core/cancellable_sleep.h"

#include "core/one_shot_wait.h"

#include <QTimer>

namespace lumo {

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token) {
    token.throwIfCancelled();
    auto wait = std::make_shared<OneShotWait>();
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a pause lasts at least what it was asked for.
    timer.setTimerType(Qt::PreciseTimer);
    // Queued, so the timer is never destroyed inside its own signal.
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [wait] { wait->answer(0); }, Qt::QueuedConnection);
    const int subscription = token.subscribe([wait] { wait->abandon(); });
    timer.start(duration);
    try {
        co_await *wait;
    } catch (const OperationCancelled&) {
        token.unsubscribe(subscription);
        throw;
    }
    token.unsubscribe(subscription);
}

} // namespace lumo
