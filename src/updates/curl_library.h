// The HTTP client library, opened at its first use rather than linked: a session that never checks for
// updates (a build without an update site never does) then never loads it, nor the TLS, LDAP and SSH
// libraries it brings, whose start-up code and relocated tables would otherwise take megabytes of every
// session.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace pelliquart::updates {

// The client's functions that the update check calls.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
};

// Opened and initialised once for the process, and kept; concurrent first callers wait for the one opening
// it. Fails with what kept it from loading.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace pelliquart::updates
