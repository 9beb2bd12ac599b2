#pragma once

#include "core/cancellation.h"

#include <coroutine>
#include <memory>

namespace lumo {

// Something awaited once: a page's button, the end of a transfer, a timer. The first answer
// wins; an abandoned wait (its window closed, its operation cancelled) ends with
// OperationCancelled.
class OneShotWait {
public:
    void answer(int value) { settle(value, false); }
    void abandon() { settle(0, true); }
    bool isSettled() const { return settled; }

    auto operator co_await() {
        struct Awaiter {
            OneShotWait& wait;
            bool await_ready() const noexcept { return wait.settled; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { wait.waiter = handle; }
            int await_resume() const {
                if (wait.abandoned)
                    throw OperationCancelled();
                return wait.value;
            }
        };
        return Awaiter{*this};
    }

private:
    void settle(int answer, bool abandon) {
        if (settled)
            return;
        settled = true;
        abandoned = abandon;
        value = answer;
        if (auto handle = std::exchange(waiter, nullptr))
            handle.resume();
    }

    bool settled = false;
    bool abandoned = false;
    int value = 0;
    std::coroutine_handle<> waiter;
};

} // namespace lumo
