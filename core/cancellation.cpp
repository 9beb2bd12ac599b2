/*
 * Keeps a token's flag and callbacks in one shared State, so every copy of a token sees the same
 * cancellation; cancel runs each subscribed callback once.
 */
#include "core/cancellation.h"

namespace lumo {

CancellationToken::CancellationToken()
    : state(std::make_shared<State>()) {}

void CancellationToken::cancel() {
    if (state->cancelled)
        return;
    state->cancelled = true;
    // Callbacks may resume coroutines that unsubscribe; run them from a copy.
    auto callbacks = std::exchange(state->callbacks, {});
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancellationToken::isCancelled() const {
    return state->cancelled;
}

void CancellationToken::throwIfCancelled() const {
    if (state->cancelled)
        throw OperationCancelled();
}

int CancellationToken::subscribe(std::function<void()> callback) {
    // Ids only grow, so a late unsubscribe never removes a newer callback.
    const int id = state->nextId++;
    state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::unsubscribe(int id) {
    state->callbacks.erase(id);
}

} // namespace lumo
