#include "bench/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace lumo::bench {

namespace {

class FirstPaintWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            // The timer counts up to this line; quitting is not start-up.
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            // exit() rather than quit(): quit() first asks every window to close.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen = false;
};

} // namespace

void quitAfterFirstPaint(QWidget* widget) {
    widget->installEventFilter(new FirstPaintWatcher(widget));
}

} // namespace lumo::bench
