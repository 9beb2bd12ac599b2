#pragma once

#include "core/cancellation.h"

#include <QCoroTask>
#include <chrono>

namespace lumo {

// A pause that ends at once with OperationCancelled when the token is cancelled, leaving no
// timer or suspended frame behind.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token);

} // namespace lumo
