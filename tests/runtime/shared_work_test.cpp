#include "runtime/shared_work.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <latch>
#include <new>
#include <vector>

namespace pelliquart {
namespace {

TEST(SharedWork, DoesEveryItemOnceWithOrWithoutAPool) {
    struct Case {
        const char* name;
        std::size_t pool_threads;  // 0: no pool
        std::size_t items;
    };
    const Case cases[] = {
        {"no items", 3, 0},
        {"one item", 3, 1},
        {"many items", 3, 200},
        {"no pool", 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::thread_pool pool(c.pool_threads == 0 ? 1 : c.pool_threads);
        const asio::any_io_executor executor =
            c.pool_threads == 0 ? asio::any_io_executor() : asio::any_io_executor(pool.get_executor());
        std::vector<std::atomic<int>> done(c.items);
        share_out(executor, c.items, 7, [&](std::size_t item) { ++done[item]; });
        for (std::size_t item = 0; item < c.items; ++item)
            EXPECT_EQ(done[item].load(), 1) << item;
        pool.join();
    }
}

// The pool's only thread is busy elsewhere: the caller does every item itself and returns, and the helper
// that gets the thread afterwards finds nothing left to do.
TEST(SharedWork, NeverWaitsForABusyPool) {
    asio::thread_pool pool(1);
    std::latch release(1);
    asio::post(pool, [&] { release.wait(); });
    std::vector<int> done(20);
    share_out(pool.get_executor(), done.size(), 3, [&](std::size_t item) { ++done[item]; });
    EXPECT_EQ(done, std::vector<int>(20, 1));
    release.count_down();
    pool.join();
}

// What an item throws (a failed allocation, say) reaches the caller, to become its error answer.
TEST(SharedWork, AFailingItemIsThrownToTheCaller) {
    asio::thread_pool pool(3);
    std::vector<std::atomic<int>> done(100);
    EXPECT_THROW(share_out(pool.get_executor(), done.size(), 3,
                           [&](std::size_t item) {
                               ++done[item];
                               if (item == 10) throw std::bad_alloc();
                           }),
                 std::bad_alloc);
    for (std::size_t item = 0; item < done.size(); ++item)
        EXPECT_LE(done[item].load(), 1) << item;
    pool.join();
}

}  // namespace
}  // namespace pelliquart
