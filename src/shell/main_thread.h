// Running a piece of work on the shell's main thread and waiting, for a bounded time, for its answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/shell.h"

namespace pelliquart::shell {

enum class MainThreadFailure {
    NotDispatched,  // the shell refused the work; the text is the shell's
    NoAnswer,       // the work was dropped, or did not answer within the limit
};

struct MainThreadError {
    MainThreadFailure failure;
    std::string message;
};

// Long enough for a dialog that the main thread shows and waits on; short enough that a stuck main loop
// cannot hold a worker for good.
inline constexpr std::chrono::seconds main_thread_wait_limit{30};

// Runs `work` on the main thread and hands back its result. Called on the main thread itself it runs the work
// directly, since waiting there for the main loop would never end.
template <class Work, class Result = std::invoke_result_t<Work&>>
std::expected<Result, MainThreadError> run_on_main_thread_and_wait(
    WindowShell& shell, Work work, std::chrono::milliseconds limit = main_thread_wait_limit) {
    static_assert(!std::is_void_v<Result>, "answer at least a bool");
    if (shell.on_main_thread()) return work();

    struct Channel {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result> value;
        bool closed = false;
    };
    // Closes the channel when the posted work is destroyed, whether or not it ran.
    struct Sender {
        std::shared_ptr<Channel> channel;
        explicit Sender(std::shared_ptr<Channel> c) : channel(std::move(c)) {}
        Sender(Sender&& other) noexcept = default;
        ~Sender() {
            if (!channel) return;
            {
                std::lock_guard lock(channel->mutex);
                channel->closed = true;
            }
            channel->ready.notify_all();
        }
    };

    auto channel = std::make_shared<Channel>();
    auto sender = std::make_shared<Sender>(channel);
    auto posted = shell.post_to_main_thread([sender, work = std::move(work)]() mutable {
        auto result = work();
        std::lock_guard lock(sender->channel->mutex);
        sender->channel->value.emplace(std::move(result));
    });
    sender.reset();
    if (!posted) return std::unexpected(MainThreadError{MainThreadFailure::NotDispatched, posted.error()});

    std::unique_lock lock(channel->mutex);
    channel->ready.wait_for(lock, limit, [&] { return channel->value.has_value() || channel->closed; });
    if (channel->value) return std::move(*channel->value);
    return std::unexpected(MainThreadError{MainThreadFailure::NoAnswer, "the main thread gave no answer"});
}

// A reply whose answer reaches `handle` on the main thread. The handle holds objects that belong to the main
// thread (a page's reply handle, say), so it is also released there: a reply answered on another thread hands
// its share over with the posted answer and keeps none, since the main thread may have answered and moved on
// before that thread has even returned from the call. Work that never runs (the loop has ended) still hands
// the share to the main thread, which releases it when the shell ends.
template <class Handle>
Reply main_thread_reply(WindowShell& shell, std::unique_ptr<Handle> handle) {
    // The share that travels with the posted answer; wherever the work is destroyed, run or not, the share
    // goes back to the main thread.
    struct Share {
        WindowShell& shell;
        std::shared_ptr<Handle> handle;
        ~Share() {
            if (handle) shell.release_on_main_thread(std::move(handle));
        }
    };
    // Shared only because the reply's callback must be copyable; the reply itself never copies it.
    return Reply([&shell, shared = std::shared_ptr<Handle>(std::move(handle))](Reply::Answer answer) mutable {
        // Already handed over by a call that failed after that (the reply then calls again with an error):
        // the hand-over has the handle released on the main thread, and nothing is left here to answer.
        if (!shared) return;
        if (shell.on_main_thread()) {
            shared->answer(answer);
            return;
        }
        // The callback keeps its own share until the answer is posted, so that a post that fails leaves the
        // handle here for the reply's error answer; then that share goes to the main thread too, where the
        // posted answer may already have run and dropped the other one.
        auto share = std::make_shared<Share>(shell, shared);
        (void)shell.post_to_main_thread(
            [share = std::move(share), answer = std::move(answer)] { share->handle->answer(answer); });
        shell.release_on_main_thread(std::move(shared));
    });
}

}  // namespace pelliquart::shell
