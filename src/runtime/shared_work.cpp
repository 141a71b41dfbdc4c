#include "runtime/shared_work.h"

#include <asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace pelliquart {
namespace {

// Outlives the call: a helper that gets its thread after the call has returned only looks at `closed`.
struct Sharing {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t next = 0;
    std::size_t items = 0;
    std::size_t busy = 0;
    bool closed = false;
    std::exception_ptr failure;
    const std::function<void(std::size_t)>* work = nullptr;  // only while not closed
};

void take_items(Sharing& sharing) {
    for (;;) {
        std::size_t item = 0;
        {
            std::lock_guard lock(sharing.mutex);
            if (sharing.closed || sharing.failure || sharing.next >= sharing.items) return;
            item = sharing.next++;
            ++sharing.busy;
        }
        std::exception_ptr failure;
        try {
            (*sharing.work)(item);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(sharing.mutex);
            if (failure && !sharing.failure) sharing.failure = failure;
            --sharing.busy;
        }
        sharing.idle.notify_all();
    }
}

}  // namespace

void share_out(const asio::any_io_executor& pool, std::size_t items, std::size_t most_helpers,
               const std::function<void(std::size_t item)>& work) {
    auto sharing = std::make_shared<Sharing>();
    sharing->items = items;
    sharing->work = &work;
    const std::size_t helpers = pool ? std::min(most_helpers, items > 0 ? items - 1 : 0) : 0;
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            asio::post(pool, [sharing] { take_items(*sharing); });
        } catch (...) {
            // Fewer helpers: the caller takes what they would have.
            break;
        }
    }
    take_items(*sharing);
    std::unique_lock lock(sharing->mutex);
    // Bounded by the items under way: none is started any more.
    sharing->idle.wait(lock, [&] { return sharing->busy == 0; });
    sharing->closed = true;
    if (sharing->failure) std::rethrow_exception(sharing->failure);
}

}  // namespace pelliquart
