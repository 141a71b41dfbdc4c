#include "runtime/runtime.h"

#include <algorithm>

namespace pelliquart {

RuntimeOptions default_runtime_options() {
    return RuntimeOptions{4, 8};
}

Runtime::Runtime(RuntimeOptions options)
    : worker_pool_(std::max<std::size_t>(1, options.worker_threads)),
      blocking_pool_(std::max<std::size_t>(1, options.blocking_threads)) {}

std::vector<std::unique_ptr<WaitingCallers::Caller>> Runtime::stop_pools_and_join_own_threads() {
    shut_down_ = true;
    // First of all: a thread of long work that ends from here on must not post into a pool being shut down.
    auto callers = waiting_callers_->close();
    worker_pool_.stop();
    blocking_pool_.stop();
    worker_pool_.join();
    blocking_pool_.join();
    worker_pool_.destroy_queued_work();
    blocking_pool_.destroy_queued_work();
    own_threads_.join_all();
    return callers;
}

void Runtime::end_waiting_callers(std::vector<std::unique_ptr<WaitingCallers::Caller>> callers) {
    // Only now: work joined above may still have used its caller's frame (work that captures by reference).
    // A destroyed caller posts the unwinding of its coroutine to its executor, so the stopped pools are
    // emptied once more.
    callers.clear();
    worker_pool_.destroy_queued_work();
    blocking_pool_.destroy_queued_work();
}

void Runtime::shutdown() {
    if (shut_down_) return;
    auto callers = stop_pools_and_join_own_threads();
    abandonable_threads_.join_all();
    end_waiting_callers(std::move(callers));
}

std::size_t Runtime::shutdown_for_exit() {
    if (shut_down_) return 0;
    auto callers = stop_pools_and_join_own_threads();
    const std::size_t abandoned = abandonable_threads_.abandon_unfinished();
    end_waiting_callers(std::move(callers));
    return abandoned;
}

}  // namespace pelliquart
