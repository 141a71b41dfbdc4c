// A page that sends one large text again and again (the saved library) sends it as parts: the parts that did
// not change since its last message stay on the native side, kept per view, and are only named. The text the
// rest of the bridge reads is put together here, so it is the same text, byte for byte, as one whole message.
#pragma once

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
    // The text of `message`, joined as if the message had been applied; the store is left as it is, so a
    // message that is refused after this changes nothing. Fails on a part that names no piece.
    std::expected<std::string, std::string> join(const PieceMessage& message) const;

    // Applies the message's reset, drop and keep (its text is not needed any more).
    void apply(PieceMessage&& message);

    std::size_t size() const { return pieces_.size(); }

  private:
    std::unordered_map<PieceId, std::string> pieces_;
};

}  // namespace pelliquart::shell
