#pragma once

#include "core/cancellation.h"

#include <coroutine>
#include <memory>

namespace lumo {

// The answer of a page that waits for one of its buttons. The first answer wins; a page
// abandoned because its window closed ends its wait with OperationCancelled.
class PageWait {
public:
    void answer(int value) { settle(value, false); }
    void abandon() { settle(0, true); }
    bool isSettled() const { return settled; }

    auto operator co_await() {
        struct Awaiter {
            PageWait& wait;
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
