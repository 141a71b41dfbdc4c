#include "store/unsaved_recording.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "store/recovery_files.h"

namespace pelliquart {

void UnsavedRecording::keep(Json draft) {
    std::lock_guard lock(mutex_);
    if (draft.is_null())
        draft_.reset();
    else
        draft_ = std::move(draft);
}

std::optional<Json> UnsavedRecording::held() const {
    std::lock_guard lock(mutex_);
    return draft_;
}

std::expected<bool, std::string> put_aside_unsaved_recording(const EnvironmentLookup& environment,
                                                             const UnsavedRecording& recording,
                                                             const StoreLog& log) {
    auto draft = recording.held();
    if (!draft) return false;
    auto saved = save_emergency_data(environment, kUnsavedRecordingFile, *draft, log);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return true;
}

std::expected<Json, std::string> take_unsaved_recording(const EnvironmentLookup& environment,
                                                        UnsavedRecording& recording, const StoreLog& log) {
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto path = *directory / (std::string(kUnsavedRecordingFile) + ".json");
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return recording.held().value_or(Json());
    auto loaded = load_emergency_data(environment, kUnsavedRecordingFile, log);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    recording.keep(*loaded);
    // Held now: the file has done its work, and a file left behind would be offered again at every start.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        store_log(log, StoreLogLevel::Warn, "Failed to remove recovery file: " + path.string());
    return std::move(*loaded);
}

}  // namespace pelliquart
