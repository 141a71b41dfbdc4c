// The answer handle of one page command: answered exactly once, with a JSON text or an error text.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <string>
#include <utility>

namespace pelliquart::shell {

class Reply {
  public:
    // The value is one complete JSON text; the error is the plain text that the page receives.
    using Answer = std::expected<std::string, std::string>;
    using Callback = std::function<void(Answer)>;

    // Given to the page when a reply is dropped unanswered, so that no page waits forever on a lost call.
    static constexpr const char* dropped_text = "Command ended without an answer";
    // Given, with the cause, when the answer itself could not be delivered (the callback failed building
    // what it sends, out of memory say).
    static constexpr const char* undeliverable_text = "Command answer could not be delivered";

    Reply() = default;
    explicit Reply(Callback callback) : callback_(std::move(callback)) {}
    Reply(Reply&& other) noexcept : callback_(std::exchange(other.callback_, nullptr)) {}
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            drop();
            callback_ = std::exchange(other.callback_, nullptr);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { drop(); }

    void resolve(std::string json_text) noexcept { answer(Answer(std::move(json_text))); }
    void reject(std::string message) noexcept { answer(std::unexpected(std::move(message))); }

    // Later answers after the first are ignored. Never throws: a callback that throws is called once more
    // with an error answer, so that the call still ends; if that fails too, nothing more can be done.
    void answer(Answer value) noexcept {
        auto callback = std::exchange(callback_, nullptr);
        if (!callback) return;
        std::exception_ptr failure;
        try {
            callback(std::move(value));
            return;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            std::string text = undeliverable_text;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                text = text + ": " + error.what();
            } catch (...) {
            }
            callback(std::unexpected(std::move(text)));
        } catch (...) {
        }
    }

    bool pending() const { return static_cast<bool>(callback_); }

  private:
    void drop() {
        if (callback_) reject(dropped_text);
    }

    Callback callback_;
};

}  // namespace pelliquart::shell
