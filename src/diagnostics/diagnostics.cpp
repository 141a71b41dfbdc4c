/*
 * Builds the diagnostics record and reveals the running copy of the application. Both start from
 * the platform's executable path, and both fail with a prefixed message when that path cannot be
 * read.
 */
#include "diagnostics/diagnostics.h"

#include "diagnostics/app_location.h"

namespace pelliquart::diagnostics {

std::expected<Json, std::string> app_diagnostics(platform::Platform& platform, std::string_view identifier,
                                                 const TrustQuery& trusted) {
    auto executable = platform.executable_path();
    if (!executable) return std::unexpected("Failed to read executable path: " + executable.error());
    const auto bundle = find_app_bundle_path(*executable);
    // Trust is asked only after the path was read, so a path failure never runs the query.
    auto trust = trusted();
    if (!trust) return std::unexpected(trust.error());
    Json record = Json::object();
    record["accessibility_trusted"] = *trust;
    // Without an enclosing bundle the field is JSON null rather than missing.
    record["app_bundle_path"] = bundle ? Json(display_text(*bundle)) : Json(nullptr);
    record["bundle_id"] = std::string(identifier);
    record["executable_path"] = display_text(*executable);
    record["is_translocated"] = is_translocated(*executable);
    return record;
}

std::expected<void, std::string> reveal_running_app(platform::Platform& platform) {
    auto executable = platform.executable_path();
    if (!executable) return std::unexpected("Failed to read executable path: " + executable.error());
    // With no bundle in the path, the executable itself is revealed.
    const auto target = find_app_bundle_path(*executable).value_or(*executable);
    auto revealed = platform.reveal_in_file_manager(target);
    if (!revealed) return std::unexpected("Failed to reveal app in Finder: " + revealed.error());
    return {};
}

}  // namespace pelliquart::diagnostics
