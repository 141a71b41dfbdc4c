// How many inputs of each kind a playback did not post: what a run's events, its desktop notification and its
// history row count, so that a key is never told as a click.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/record_fields.h"

namespace pelliquart {

struct NotPlayedCounts {
    std::uint32_t clicks = 0;
    std::uint32_t drags = 0;
    std::uint32_t keys = 0;
    std::uint32_t scrolls = 0;

    bool any() const { return clicks > 0 || drags > 0 || keys > 0 || scrolls > 0; }
    bool operator==(const NotPlayedCounts&) const = default;
};

template <>
struct RecordTraits<NotPlayedCounts> {
    static constexpr std::string_view expected = "struct NotPlayedCounts";
    static constexpr std::string_view arity = "struct NotPlayedCounts with 4 elements";
    static constexpr bool array_form = false;
    // A kind left out counts 0, so a writer names only the kinds it has.
    static constexpr auto fields = std::make_tuple(
        defaulted("clicks", &NotPlayedCounts::clicks), defaulted("drags", &NotPlayedCounts::drags),
        defaulted("keys", &NotPlayedCounts::keys), defaulted("scrolls", &NotPlayedCounts::scrolls));
};

}  // namespace pelliquart
