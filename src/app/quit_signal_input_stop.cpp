/*
 * Wraps the existing handlers of SIGTERM, SIGINT and SIGHUP in one that stops input first. Each
 * earlier handler is saved in loop_handlers at its signal's index in quit_signals, so the wrapper
 * can find it. Signals left at default or ignore are skipped.
 */
#include "app/quit_signal_input_stop.h"

#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/input_stop.h"

namespace pelliquart {
namespace {

constexpr std::array quit_signals{SIGTERM, SIGINT, SIGHUP};
// The handlers found before ours, written before ours is in place and never after.
std::array<struct sigaction, quit_signals.size()> loop_handlers{};

// Runs inside the signal handler. It finds the saved handler at the same index as the signal and
// calls it in the form its flags name.
void stop_input_then_hand_on(int signal, siginfo_t* info, void* context) {
    platform::stop_input_for_quit();
    for (std::size_t index = 0; index < quit_signals.size(); ++index) {
        if (quit_signals[index] != signal) continue;
        const struct sigaction& loop = loop_handlers[index];
        if (loop.sa_flags & SA_SIGINFO) {
            loop.sa_sigaction(signal, info, context);
        } else {
            loop.sa_handler(signal);
        }
    }
}

bool has_own_handler(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

}  // namespace

void stop_input_inside_quit_signals() {
    for (std::size_t index = 0; index < quit_signals.size(); ++index) {
        struct sigaction current {};
        if (sigaction(quit_signals[index], nullptr, &current) != 0 || !has_own_handler(current)) continue;
        // Already ours: wrapping again would save our own handler as the loop's, and the handler
        // would then call itself.
        if (current.sa_flags & SA_SIGINFO && current.sa_sigaction == stop_input_then_hand_on) continue;
        loop_handlers[index] = current;
        // Keeps the loop's mask and flags, adding only SA_SIGINFO so that the three-argument form
        // is called.
        struct sigaction ours = current;
        ours.sa_flags |= SA_SIGINFO;
        ours.sa_sigaction = stop_input_then_hand_on;
        sigaction(quit_signals[index], &ours, nullptr);
    }
}

}  // namespace pelliquart
