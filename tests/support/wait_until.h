#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

namespace lumo::test {

// Turns the event loop until `done` holds or the time is up; returns `done()`.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace lumo::test
