// Asks the update site whether a newer version exists. Every failure is reported inside the result; the
// site's answer is trusted only as far as it goes: a download address elsewhere than the site's HTTPS origin
// is replaced by the site's own download page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/record_fields.h"
#include "updates/https_get.h"

namespace pelliquart::updates {

inline constexpr std::string_view update_endpoint_path = "/api/updates/check";
inline constexpr std::string_view download_page_path = "/download";

struct UpdateSite {
    std::string base_address;  // "https://<host>", without a trailing slash
    HttpsGetLimits limits;
};

struct UpdateCheckResult {
    std::string current_version;
    std::optional<std::string> latest_version;
    bool has_update = false;
    std::string download_url;
    std::optional<std::string> error;
    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};

// Blocks for the length of the request (at most the site's time limit).
UpdateCheckResult check_for_updates(const UpdateSite& site, const std::string& current_version);

// Whether `url` is an HTTPS address on the site's own origin (scheme, host and port).
bool is_on_site(const UpdateSite& site, const std::string& url);

}  // namespace pelliquart::updates

namespace pelliquart {

template <>
struct RecordTraits<updates::UpdateCheckResult> {
    using R = updates::UpdateCheckResult;
    static constexpr std::string_view expected = "struct UpdateCheckResult";
    static constexpr std::string_view arity = "struct UpdateCheckResult with 5 elements";
    static constexpr bool array_form = false;
    static constexpr auto fields = std::make_tuple(
        required("currentVersion", &R::current_version), optional_null("latestVersion", &R::latest_version),
        required("hasUpdate", &R::has_update), required("downloadUrl", &R::download_url),
        optional_null("error", &R::error));
};

}  // namespace pelliquart
