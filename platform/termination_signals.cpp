/*
 * Routes termination signals through a socket pair. The handler writes one byte into one end, and
 * a notifier on the other end runs the callback on the event loop. The constructor installs the
 * handlers only after the notifier exists. The destructor restores default handling before it
 * closes the sockets.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lumo::platform {

namespace {

constexpr std::array handledSignals = {SIGINT, SIGTERM, SIGHUP};
// Read by the handler; while it is -1, a signal's write just fails with an error.
int writeEnd = -1;

// Only async-signal-safe work here: one byte into the socket the event loop watches.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}

} // namespace

struct TerminationSignals::Private {
    std::array<int, 2> sockets{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> callback;
};

TerminationSignals::TerminationSignals(std::function<void()> callback)
    : d(new Private) {
    d->callback = std::move(callback);
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d->sockets.data()) != 0)
        return;
    writeEnd = d->sockets[0];
    d->notifier = std::make_unique<QSocketNotifier>(d->sockets[1], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Draining the byte keeps the notifier from firing again for the same signal.
        [[maybe_unused]] const ssize_t read = ::read(d->sockets[1], &byte, 1);
        if (d->callback)
            d->callback();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
    writeEnd = -1;
    d->notifier.reset();
    for (const int socket : d->sockets)
        if (socket >= 0)
            ::close(socket);
}

} // namespace lumo::platform
