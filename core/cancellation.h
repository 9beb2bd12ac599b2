#pragma once

#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumo {

// Raised inside a flow when its operation was cancelled.
class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled()
        : std::runtime_error("operation cancelled") {}
};

// Cancellation of one asynchronous operation. Copies share their state.
// Used on one thread (the UI thread); callbacks run synchronously inside cancel().
class CancellationToken {
public:
    CancellationToken();

    void cancel();
    bool isCancelled() const;
    void throwIfCancelled() const;

    // The callback runs once when cancel() is called; never after unsubscribe().
    int subscribe(std::function<void()> callback);
    void unsubscribe(int id);

private:
    struct State {
        bool cancelled = false;
        int nextId = 0;
        std::map<int, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> state;
};

// Runs the callback when the token is cancelled while this object lives.
class CancellationSubscription {
public:
    CancellationSubscription(CancellationToken token, std::function<void()> callback)
        : token(std::move(token))
        , id(this->token.subscribe(std::move(callback))) {}
    ~CancellationSubscription() { token.unsubscribe(id); }
    CancellationSubscription(const CancellationSubscription&) = delete;
    CancellationSubscription& operator=(const CancellationSubscription&) = delete;

private:
    CancellationToken token;
    int id;
};

namespace detail {

template <typename T> struct RaceState {
    bool settled = false;
    bool cancelled = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void wake() {
        if (auto handle = std::exchange(waiter, nullptr))
            handle.resume();
    }
};

// Holds a plain pointer: GCC 12 may destroy a co_await temporary twice, so the awaiter must
// have a trivial destructor. The awaiting frame keeps the state alive.
template <typename T> struct RaceAwaiter {
    RaceState<T>* state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const {}
};

template <typename T>
QCoro::Task<> forwardOutcome(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (state->settled)
                co_return;
            state->value = true;
        } else {
            T result = co_await std::move(task);
            if (state->settled)
                co_return;
            state->value = std::move(result);
        }
    } catch (...) {
        if (state->settled)
            co_return;
        state->error = std::current_exception();
    }
    state->settled = true;
    state->wake();
}

} // namespace detail

// Awaits the task, but wakes at once with OperationCancelled when the token is cancelled first.
// Cancellation is checked before and after the wait. An abandoned task runs on by itself.
template <typename T> QCoro::Task<T> cancellable(QCoro::Task<T> task, CancellationToken token) {
    token.throwIfCancelled();
    auto state = std::make_shared<detail::RaceState<T>>();
    const int subscription = token.subscribe([state] {
        if (state->settled)
            return;
        state->settled = true;
        state->cancelled = true;
        state->wake();
    });
    detail::forwardOutcome(std::move(task), state);
    co_await detail::RaceAwaiter<T>{state.get()};
    token.unsubscribe(subscription);
    token.throwIfCancelled();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace lumo
