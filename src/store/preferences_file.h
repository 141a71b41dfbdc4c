// The preferences document `preferences.json` in the application data directory: read whole, defaults when
// there is no file; replaced whole through `preferences.tmp`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/preferences.h"
#include "store/data_directory.h"
#include "store/store_log.h"

namespace pelliquart {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// Creates the application data directory when it is missing.
std::expected<std::filesystem::path, std::string> get_preferences_path(const EnvironmentLookup& environment);

// The stored preferences, or the defaults when the file is absent; never the defaults for a file that does
// not read.
std::expected<AppPreferences, std::string> load_preferences_file(const EnvironmentLookup& environment,
                                                                 const StoreLog& log);

// "Invalid theme: must be 'light', 'dark', or 'system'" unless the theme is one of the three.
std::expected<void, std::string> save_preferences_file(const EnvironmentLookup& environment,
                                                       const AppPreferences& preferences,
                                                       const StoreLog& log);

}  // namespace pelliquart
