// One HTTPS GET with libcurl: HTTPS only, redirects included; the peer's certificate and host name always
// verified; the whole request bounded in time and the body bounded in size.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace pelliquart::updates {

struct HttpsGetLimits {
    std::chrono::milliseconds time_limit{10000};
    std::size_t body_limit = 64 * 1024;
    // Certificate authorities to trust instead of the system's; only tests name one.
    std::optional<std::string> authority_file;
};

struct HttpsAnswer {
    long status = 0;
    std::string body;
    bool body_too_large = false;  // the body went beyond the limit and was cut off there
};

// Fails with the client's description of what went wrong (no connection, TLS, time-out, a redirect away from
// HTTPS). An answer with any status is no failure.
std::expected<HttpsAnswer, std::string> https_get(const std::string& url, const HttpsGetLimits& limits);

}  // namespace pelliquart::updates
