/*
 * Runs the update check: one HTTPS GET to the site's check endpoint, then a status stage and a
 * parse stage, each of which can end in a result carrying an error and the fallback download page,
 * then version and downloadUrl are read from a JSON object. Addresses are compared by origin,
 * parsed with the client's URL parser, so an offered download link is kept only when it shares the
 * site's scheme, host and port.
 */
#include "updates/update_check.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "log/log.h"
#include "log/log_line.h"
#include "model/json.h"
#include "updates/curl_library.h"
#include "updates/status_text.h"
#include "updates/version_compare.h"

namespace pelliquart::updates {
namespace {

// Log target for every line this file writes.
constexpr std::string_view target = "pelliquart_lib";

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// None where the address does not parse, or where the client that parses it could not be loaded.
std::optional<Origin> origin_of(const std::string& url) {
    const auto library = curl_library();
    if (!library) return std::nullopt;
    const CurlLibrary& client = **library;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(client.url(), client.url_cleanup);
    if (!parsed || client.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Origin origin;
    // Copies one URL part into out and frees the client's string; false when the part is absent or
    // cannot be read, which callers treat as an address that does not parse.
    const auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
        char* text = nullptr;
        if (client.url_get(parsed.get(), which, &text, flags) != CURLUE_OK) return false;
        out = text;
        client.free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, 0, origin.scheme) || !part(CURLUPART_HOST, 0, origin.host) ||
        !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port)) {
        return std::nullopt;
    }
    std::string user;
    if (part(CURLUPART_USER, 0, user)) return std::nullopt;  // credentials in an address are never ours
    // Lowered here so that host names compare without regard to case.
    std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

std::string fallback_download_url(const UpdateSite& site) {
    return site.base_address + std::string(download_page_path);
}

// Every failed stage reports no latest version, no update and the site's download page.
UpdateCheckResult failed(const UpdateSite& site, const std::string& current_version, std::string error) {
    return {current_version, std::nullopt, false, fallback_download_url(site), std::move(error)};
}

}  // namespace

bool is_on_site(const UpdateSite& site, const std::string& url) {
    const auto address = origin_of(url);
    const auto own = origin_of(site.base_address);
    if (!address || !own) return false;
    return address->scheme == "https" && address->host == own->host && address->port == own->port;
}

UpdateCheckResult check_for_updates(const UpdateSite& site, const std::string& current_version) {
    logging::info(target, "Checking for updates, current version: {}", current_version);
    auto answer = https_get(site.base_address + std::string(update_endpoint_path), site.limits);
    if (!answer) {
        logging::error(target, "Update check request failed: {}", answer.error());
        return failed(site, current_version, "Request failed: " + answer.error());
    }
    if (answer->status < 200 || answer->status > 299) {
        const auto status = status_text(answer->status);
        logging::warn(target, "Update check API returned status: {}", status);
        return failed(site, current_version, "API returned status " + status);
    }

    Json body;
    std::string parse_error;
    // A cut-off body is not parsed at all; its size limit becomes the parse error.
    if (answer->body_too_large) {
        parse_error = "the answer is larger than " + std::to_string(site.limits.body_limit) + " bytes";
    } else {
        try {
            body = Json::parse(answer->body);
        } catch (const std::exception& error) {
            parse_error = error.what();
        }
    }
    if (!parse_error.empty()) {
        logging::error(target, "Failed to parse update response: {}", logging::bounded_log_text(parse_error));
        return failed(site, current_version, "Failed to parse response: " + parse_error);
    }

    std::string latest;
    std::string download_url = fallback_download_url(site);
    // A body that is not an object, or has no string version, leaves latest empty; that reads as
    // the single part 0, which is never newer than any current version.
    if (body.is_object()) {
        if (auto version = body.find("version"); version != body.end() && version->is_string()) {
            latest = version->get<std::string>();
        }
        if (auto url = body.find("downloadUrl"); url != body.end() && url->is_string()) {
            auto offered = url->get<std::string>();
            // The empty text is passed on as it is: it leads nowhere.
            if (offered.empty() || is_on_site(site, offered)) download_url = std::move(offered);
        }
    }
    const bool has_update = is_newer_version(latest, current_version);
    // The site's text is outside input: escaped, so that it can never forge a line of the log.
    logging::info(target, "Update check result: latest={}, current={}, hasUpdate={}",
                  logging::bounded_log_text(latest), current_version, has_update);
    // An empty latest version is reported as null rather than as an empty string.
    return {current_version, latest.empty() ? std::nullopt : std::optional<std::string>(latest), has_update,
            std::move(download_url), std::nullopt};
}

}  // namespace pelliquart::updates
