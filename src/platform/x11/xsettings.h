// Reads the desktop's settings as the X settings manager publishes them (the _XSETTINGS_SETTINGS property of
// the _XSETTINGS_S<screen> selection's owner). Pure functions of the property's bytes, which come from
// another client and are checked before every read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pelliquart::platform::x11 {

// The integer setting `name` ("Net/DndDragThreshold"); nothing when the data lacks it, holds it with another
// type, or is malformed before it.
std::optional<std::int32_t> xsettings_integer(std::span<const unsigned char> data, std::string_view name);

}  // namespace pelliquart::platform::x11
