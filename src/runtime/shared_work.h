// Many independent items of work shared out between the calling thread and helpers on one of the run time's
// pools: a large save's event lists, one per item. No thread is started for it, and the caller never waits
// for a pool thread to come free.
#pragma once

#include <asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>

namespace pelliquart {

// Calls `work` once for each item from 0 to `items - 1`, on the calling thread and on up to `most_helpers`
// helpers posted to `pool`, each taking the next untaken item while there is one. Returns once every item
// is done; the caller waits only for helpers in the middle of an item, and a helper that gets its thread
// later finds nothing left and ends. What an item throws stops the taking of further items and is thrown
// again here, on the calling thread, once the items under way are done. Without a pool (a default executor)
// the calling thread does every item.
void share_out(const asio::any_io_executor& pool, std::size_t items, std::size_t most_helpers,
               const std::function<void(std::size_t item)>& work);

}  // namespace pelliquart
