/*
 * Posts a callable to run later on a QObject's thread through Qt's event queue, and logs anything
 * it throws.
 */
#include "ui/ui_thread_dispatch.h"

#include "core/logger.h"

#include <QMetaObject>

namespace lumo::ui {

void queueOnThreadOf(QObject* context, std::function<void()> action) {
    // Qt::QueuedConnection defers the call even when the caller is already on the context's
    // thread.
    QMetaObject::invokeMethod(
        context,
        [action = std::move(action)] {
            try {
                action();
            } catch (...) {
                logWarning("Exception in dispatched UI thread action");
            }
        },
        Qt::QueuedConnection);
}

} // namespace lumo::ui
