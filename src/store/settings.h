// The settings that live in single `app_settings` rows and are served to the pages directly, and the reset
// that empties the whole store.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/data_directory.h"

namespace pelliquart {

inline constexpr std::string_view kFirstLaunchCompletedKey = "first_launch_completed";
inline constexpr std::string_view kLastModalShownDateKey = "last_modal_shown_date";
inline constexpr std::string_view kLastUpdateCheckKey = "last_update_check";

// True only for the stored text "true".
std::expected<bool, std::string> read_first_launch_completed(const EnvironmentLookup& environment);
std::expected<void, std::string> write_first_launch_completed(const EnvironmentLookup& environment,
                                                              bool completed);

// The text as it was stored, or nothing.
std::expected<std::optional<std::string>, std::string> read_last_modal_shown_date(
    const EnvironmentLookup& environment);
std::expected<void, std::string> write_last_modal_shown_date(const EnvironmentLookup& environment,
                                                             std::string_view date);

// The time of the last update check as the page sent it (no form is checked), or nothing.
std::expected<std::optional<std::string>, std::string> read_last_update_check(
    const EnvironmentLookup& environment);
std::expected<void, std::string> write_last_update_check(const EnvironmentLookup& environment,
                                                         std::string_view timestamp);

// Empties the five tables in one transaction (all or none), then deletes the preferences file if there is
// one. The database file, recovery files and a leftover temporary preferences file stay.
std::expected<void, std::string> wipe_store(const EnvironmentLookup& environment);

}  // namespace pelliquart
