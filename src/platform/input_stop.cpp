#include "platform/input_stop.h"

#include <atomic>

namespace pelliquart::platform {
namespace {

std::atomic<bool> stopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "raised inside signal handlers");

}  // namespace

void stop_input_for_quit() noexcept {
    stopped.store(true, std::memory_order_release);
}

bool input_stopped_for_quit() noexcept {
    return stopped.load(std::memory_order_acquire);
}

}  // namespace pelliquart::platform
