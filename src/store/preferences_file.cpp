/*
 * Locates, loads and saves the preferences JSON file in the application data directory. Both
 * directions go through get_preferences_path, which creates the directory on the way, so even a
 * first load leaves the directory behind. Loading tells a missing file, which yields defaults,
 * apart from one that cannot be read or parsed, which is an error. Saving checks the theme and the
 * rendered size first, then replaces the file through a temporary sibling with replace_file,
 * logging each outcome through the StoreLog.
 */
#include "store/preferences_file.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "model/debug_text.h"
#include "store/file_io.h"

namespace pelliquart {

// Each failing step returns its error as text, with a prefix naming which step failed.
std::expected<std::filesystem::path, std::string> get_preferences_path(const EnvironmentLookup& environment) {
    auto directory = app_data_directory(environment);
    if (!directory) return std::unexpected("Failed to get app data directory: " + directory.error());
    if (auto created = create_private_directories(*directory); !created) {
        return std::unexpected("Failed to create app data directory: " + created.error());
    }
    return *directory / kPreferencesFileName;
}

std::expected<AppPreferences, std::string> load_preferences_file(const EnvironmentLookup& environment,
                                                                 const StoreLog& log) {
    store_log(log, StoreLogLevel::Debug, "Loading preferences from disk");
    auto path = get_preferences_path(environment);
    if (!path) return std::unexpected(std::move(path.error()));
    struct stat status {};
    // Any stat failure, not only a missing file, is treated as absence and gives defaults; the
    // read below runs only when stat succeeds.
    if (::stat(path->c_str(), &status) != 0) {
        store_log(log, StoreLogLevel::Info, "Preferences file not found, using defaults");
        return AppPreferences{};
    }
    auto text = read_json_file(*path);
    if (!text) {
        std::string message = "Failed to read preferences file: " + text.error();
        store_log(log, StoreLogLevel::Error, message);
        return std::unexpected(std::move(message));
    }
    // The parse error is logged with a JSON-specific prefix but returned with a shorter one, so
    // the log and the caller see different wording for the same failure.
    auto preferences = preferences_from_text(*text);
    if (!preferences) {
        store_log(log, StoreLogLevel::Error,
                  "Failed to parse preferences JSON: " + preferences.error().message);
        return std::unexpected("Failed to parse preferences: " + preferences.error().message);
    }
    store_log(log, StoreLogLevel::Info, "Successfully loaded preferences");
    return std::move(*preferences);
}

std::expected<void, std::string> save_preferences_file(const EnvironmentLookup& environment,
                                                       const AppPreferences& preferences,
                                                       const StoreLog& log) {
    // The theme is checked before anything is logged or touches the disk, and the comparison is
    // exact, so "Dark" is refused.
    const std::string& theme = preferences.theme;
    if (theme != "light" && theme != "dark" && theme != "system") {
        return std::unexpected(std::string("Invalid theme: must be 'light', 'dark', or 'system'"));
    }
    store_log(log, StoreLogLevel::Debug, "Saving preferences to disk: " + describe_preferences(preferences));
    auto path = get_preferences_path(environment);
    if (!path) return std::unexpected(std::move(path.error()));
    // Rendering cannot fail: every member has a JSON form.
    const std::string text = write_preferences_file_text(preferences);
    // A file that its own load would refuse is not written: the stored preferences stay loadable.
    if (text.size() > kMaxStoredJsonBytes) {
        std::string message = fmt::format(
            "Failed to write preferences file: the file would hold more than {} bytes", kMaxStoredJsonBytes);
        store_log(log, StoreLogLevel::Error, message);
        return std::unexpected(std::move(message));
    }
    // replace_extension swaps only the extension, so the temporary file always sits in the same
    // directory as the target.
    auto temporary = *path;
    temporary.replace_extension("tmp");
    if (auto replaced = replace_file(*path, temporary, text); !replaced) {
        // A failure at the Write stage is reported as a write failure; every other stage is
        // reported as a failure to finalize.
        const std::string_view prefix = replaced.error().stage == ReplaceStage::Write
                                            ? "Failed to write preferences file: "
                                            : "Failed to finalize preferences file: ";
        std::string message = std::string(prefix) + replaced.error().message;
        store_log(log, StoreLogLevel::Error, message);
        return std::unexpected(std::move(message));
    }
    store_log(log, StoreLogLevel::Info, "Successfully saved preferences to " + debug_quoted(path->string()));
    return {};
}

}  // namespace pelliquart
