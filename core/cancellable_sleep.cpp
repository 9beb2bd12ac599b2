#include "core/cancellable_sleep.h"

#include "core/one_shot_wait.h"

#include <QTimer>

namespace lumo {

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token) {
    token.throwIfCancelled();
    auto wait = std::make_shared<OneShotWait>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [wait] { wait->answer(0); });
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
