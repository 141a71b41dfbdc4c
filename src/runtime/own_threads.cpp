/*
 * Runs each body on a new std::thread and pairs that thread with a shared flag that is set once
 * the body returns; the pairs are kept in a list under one mutex. Each start first joins the pairs
 * whose flag is set, so the list holds little beyond running threads. Closing swaps the list out
 * under the lock, then joins or detaches the threads outside it.
 */
#include "runtime/own_threads.h"

#include <fmt/format.h>

#include <system_error>

namespace pelliquart {

std::expected<void, std::string> OwnThreads::start(std::move_only_function<void()> body) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::string("Failed to start thread: the run time is shutting down"));
    reap_finished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        // finished is held by shared_ptr, so the thread and its Entry each keep it alive,
        // whichever ends first.
        std::thread thread([body = std::move(body), finished]() mutable {
            body();
            finished->store(true);
        });
        entries_.push_back(Entry{std::move(thread), std::move(finished)});
    } catch (const std::system_error& error) {
        return std::unexpected(fmt::format("Failed to start thread: {}", error.what()));
    }
    return {};
}

void OwnThreads::reap_finished() {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!entry->finished->load()) {
            ++entry;
            continue;
        }
        entry->thread.join();  // its body has returned, so this join ends at once
        entry = entries_.erase(entry);
    }
}

void OwnThreads::join_all() {
    std::list<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        entries.swap(entries_);
    }
    for (auto& entry : entries) {
        if (entry.thread.joinable() && entry.thread.get_id() != std::this_thread::get_id())
            entry.thread.join();
        if (entry.thread.joinable())
            entry.thread.detach();  // a thread cannot join itself; it is ending anyway
    }
}

std::size_t OwnThreads::abandon_unfinished() {
    std::list<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        entries.swap(entries_);
    }
    std::size_t abandoned = 0;
    for (auto& entry : entries) {
        if (!entry.thread.joinable()) continue;
        // A finished thread is joined; one still running, or the calling thread itself, is
        // detached and counted.
        if (entry.finished->load() && entry.thread.get_id() != std::this_thread::get_id()) {
            entry.thread.join();
            continue;
        }
        entry.thread.detach();
        ++abandoned;
    }
    return abandoned;
}

std::size_t OwnThreads::running() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& entry : entries_)
        count += entry.finished->load() ? 0 : 1;
    return count;
}

}  // namespace pelliquart
