#pragma once

#include <functional>

class QObject;

namespace lumo::ui {

// Queues `action` to run on the thread of `context` (dropped if `context` is gone by then);
// an exception it throws there is logged, never raised into the event loop.
void queueOnThreadOf(QObject* context, std::function<void()> action);

} // namespace lumo::ui
