/*
 * The handler only stores the first signal's number in a flag, which the program reads later,
 * outside signal context.
 */
#include "platform/engine/system/internal/stop_signals.h"

#include <signal.h>

#include <csignal>

#include <initializer_list>

namespace engine {

namespace {

volatile sig_atomic_t caught = 0;

void note(int signal) {
    if (caught == 0) caught = signal;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a caught signal could make blocking system calls fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void release_stop_signals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

int caught_stop_signal() { return caught; }

}  // namespace engine
