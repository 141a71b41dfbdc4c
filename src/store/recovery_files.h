// Recovery files: a page's JSON value put aside as recovery/<name>.json in the application data directory,
// read back by name and removed after seven days. Names come from pages and can never leave that folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "store/data_directory.h"
#include "store/store_log.h"
#include "store/wall_clock.h"

namespace pelliquart {

// 10 MiB of compact JSON text.
inline constexpr std::size_t kMaxRecoveryDataBytes = 10 * 1024 * 1024;
// The editor's unsaved recorded steps (see unsaved_recording.h), and the drafts set aside beside them under
// this name with a time: never removed for their age, since each may be the only copy of a recording.
inline constexpr std::string_view kUnsavedRecordingFile = "unsaved-recording";
// Seven days, on the file's modification time.
inline constexpr std::int64_t kRecoveryMaxAgeSeconds = 7 * 24 * 60 * 60;

// The first broken rule's message, or nothing for an acceptable name.
std::optional<std::string> validate_recovery_filename(std::string_view name);

// The recovery folder, created when missing.
std::expected<std::filesystem::path, std::string> get_recovery_dir(const EnvironmentLookup& environment);

// What a file manager is to show for `file`, a name in the recovery folder (never a path): that file while
// the folder holds it, else the folder itself (the file was removed for its age, or was never there). A name
// that could leave the folder is refused.
std::expected<std::filesystem::path, std::string> recovery_item_to_show(const EnvironmentLookup& environment,
                                                                        std::string_view file);

std::expected<void, std::string> save_emergency_data(const EnvironmentLookup& environment,
                                                     std::string_view filename, const Json& data,
                                                     const StoreLog& log);

std::expected<Json, std::string> load_emergency_data(const EnvironmentLookup& environment,
                                                     std::string_view filename, const StoreLog& log);

// Removes `.json` files, temporary `.tmp` files and set-aside `.unreadable` files older than seven days,
// never unsaved steps (the draft or a draft set aside); answers how many were removed.
std::expected<std::uint32_t, std::string> cleanup_old_recovery_files(const EnvironmentLookup& environment,
                                                                     const WallClock& clock,
                                                                     const StoreLog& log);

}  // namespace pelliquart
