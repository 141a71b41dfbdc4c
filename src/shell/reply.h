// The answer handle of one page command: answered exactly once, with a JSON text or an error text.
#pragma once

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

    void resolve(std::string json_text) { answer(Answer(std::move(json_text))); }
    void reject(std::string message) { answer(std::unexpected(std::move(message))); }

    // Later answers after the first are ignored.
    void answer(Answer value) {
        auto callback = std::exchange(callback_, nullptr);
        if (callback) callback(std::move(value));
    }

    bool pending() const { return static_cast<bool>(callback_); }

  private:
    void drop() {
        if (callback_) reject(dropped_text);
    }

    Callback callback_;
};

}  // namespace pelliquart::shell
