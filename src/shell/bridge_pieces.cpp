/*
 * Rebuilds a page's message text from literal parts and from pieces kept between messages, and
 * keeps the per-view store of those pieces. join is const and reads reset, drop and keep as if
 * they had already been applied. A message can therefore be checked before apply changes the
 * store, in the same order: reset, drop, keep.
 */
#include "shell/bridge_pieces.h"

#include <fmt/format.h>

#include <algorithm>

namespace pelliquart::shell {

std::string message_too_long_refusal(std::size_t max_bytes) {
    return fmt::format("Invalid bridge message: longer than {} bytes", max_bytes);
}

std::expected<std::string, std::string> PieceStore::join(const PieceMessage& message) const {
    // A message without text only changes the store, and its joined text is empty.
    if (!message.text) return std::string();
    // A later keep of the same id wins, as it would when the keeps are applied one after the other.
    std::unordered_map<PieceId, const std::string*> own;
    for (const auto& [id, text] : message.keep)
        own[id] = &text;
    const auto find = [&](PieceId id) -> const std::string* {
        if (auto kept = own.find(id); kept != own.end()) return kept->second;
        // A piece kept by this message wins over a reset or drop of the same id, as in apply,
        // where keep comes last.
        if (message.reset || std::ranges::find(message.drop, id) != message.drop.end()) return nullptr;
        auto stored = pieces_.find(id);
        return stored == pieces_.end() ? nullptr : &stored->second;
    };

    std::vector<const std::string*> parts;
    parts.reserve(message.text->size());
    std::size_t size = 0;
    for (const auto& part : *message.text) {
        const std::string* text = nullptr;
        if (const auto* literal = std::get_if<std::string>(&part)) {
            text = literal;
        } else if (text = find(std::get<PieceId>(part)); text == nullptr) {
            return std::unexpected(
                fmt::format("Invalid bridge message: no kept piece {}", std::get<PieceId>(part)));
        }
        // The check subtracts so that it cannot overflow; size never passes max_bytes_. With a
        // limit of 10 and 7 bytes joined, a 4-byte part fails.
        if (text->size() > max_bytes_ - size) return std::unexpected(message_too_long_refusal(max_bytes_));
        parts.push_back(text);
        size += text->size();
    }
    std::string joined;
    joined.reserve(size);
    for (const auto* part : parts)
        joined += *part;
    return joined;
}

void PieceStore::apply(PieceMessage&& message) {
    if (message.reset) pieces_.clear();
    for (const auto id : message.drop)
        pieces_.erase(id);
    for (auto& [id, text] : message.keep)
        pieces_[id] = std::move(text);
}

}  // namespace pelliquart::shell
