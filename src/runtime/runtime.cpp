#include "runtime/runtime.h"

#include <algorithm>

namespace pelliquart {

RuntimeOptions default_runtime_options() {
    return RuntimeOptions{4, 8};
}

Runtime::Runtime(RuntimeOptions options)
    : worker_pool_(std::max<std::size_t>(1, options.worker_threads)),
      blocking_pool_(std::max<std::size_t>(1, options.blocking_threads)) {}

void Runtime::stop_pools_and_join_own_threads() {
    shut_down_ = true;
    worker_pool_.stop();
    blocking_pool_.stop();
    worker_pool_.join();
    blocking_pool_.join();
    worker_pool_.destroy_queued_work();
    blocking_pool_.destroy_queued_work();
    own_threads_.join_all();
}

void Runtime::shutdown() {
    if (shut_down_) return;
    stop_pools_and_join_own_threads();
    abandonable_threads_.join_all();
}

std::size_t Runtime::shutdown_for_exit() {
    if (shut_down_) return 0;
    stop_pools_and_join_own_threads();
    return abandonable_threads_.abandon_unfinished();
}

}  // namespace pelliquart
