// A page that sends one large text again and again (the saved library) sends it as parts: the parts that did
// not change since its last message stay on the native side, kept per view, and are only named. The text the
// rest of the bridge reads is put together here, so it is the same text, byte for byte, as one whole message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace pelliquart::shell {

// The longest message a page may send, whole or joined from parts: five times the save of a library of a
// hundred macros of 2,000 recorded steps each.
inline constexpr std::size_t max_message_bytes = std::size_t(256) << 20;

// The refusal of a message longer than `max_bytes`.
std::string message_too_long_refusal(std::size_t max_bytes = max_message_bytes);

// The name a message that only keeps pieces answers under, where a command name is wanted.
inline constexpr std::string_view keep_pieces_name = "keep pieces";

using PieceId = std::uint64_t;

// One part of a message's text: a literal text, or a piece kept earlier (or by this message) named by its id.
using TextPart = std::variant<std::string, PieceId>;

// What one parts message asks, applied in this order: forget every kept piece (`reset`), forget the pieces
// `drop` names, keep the pieces of `keep`, and then, when `text` is given, join its parts into the message
// text.
struct PieceMessage {
    bool reset = false;
    std::vector<PieceId> drop;
    std::vector<std::pair<PieceId, std::string>> keep;
    std::optional<std::vector<TextPart>> text;
};

class PieceStore {
  public:
    explicit PieceStore(std::size_t max_bytes = max_message_bytes) : max_bytes_(max_bytes) {}

    // The text of `message`, joined as if the message had been applied; the store is left as it is, so a
    // message that is refused after this changes nothing. Fails on a part that names no piece, and where the
    // text would be longer than `max_bytes` (one piece may be named any number of times).
    std::expected<std::string, std::string> join(const PieceMessage& message) const;

    // Applies the message's reset, drop and keep (its text is not needed any more).
    void apply(PieceMessage&& message);

    std::size_t size() const { return pieces_.size(); }

  private:
    std::size_t max_bytes_;
    std::unordered_map<PieceId, std::string> pieces_;
};

}  // namespace pelliquart::shell
