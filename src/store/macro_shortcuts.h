// Keyboard shortcut texts of macros, kept in the `shortcut` column of `macros` and compared byte for byte.
// No two macros get one shortcut through these operations; the back end registers no hot key.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "store/data_directory.h"

namespace pelliquart {

// "Shortcut cannot be empty string" or "Shortcut too long" (over 100 bytes); nothing when acceptable.
std::optional<std::string> check_shortcut(const std::optional<std::string>& shortcut);

// Sets or clears one macro's shortcut. The existence check, the uniqueness check and the update run in one
// write transaction, so two macros never pass the check for one shortcut at the same time.
std::expected<void, std::string> update_macro_shortcut(const EnvironmentLookup& environment,
                                                       std::string_view macro_id,
                                                       const std::optional<std::string>& shortcut);

// True when no macro other than `exclude_macro_id` has the shortcut.
std::expected<bool, std::string> query_shortcut_available(const EnvironmentLookup& environment,
                                                          std::string_view shortcut,
                                                          const std::optional<std::string>& exclude_macro_id);

std::expected<std::optional<MacroRecord>, std::string> query_macro_by_shortcut(
    const EnvironmentLookup& environment, std::string_view shortcut);

}  // namespace pelliquart
