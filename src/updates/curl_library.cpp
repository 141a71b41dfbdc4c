/*
 * Loads the HTTP client with dlopen, looks up each function it needs with dlsym into a
 * CurlLibrary, runs the client's global initialisation, and caches the outcome in a function-local
 * static, failure included.
 */
#include "updates/curl_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <type_traits>

namespace pelliquart::updates {
namespace {

// The name the development package links against.
constexpr const char* library_name = "libcurl.so.4";

std::expected<CurlLibrary, std::string> open_curl_library() {
    void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::unexpected(fmt::format("the HTTP client could not be loaded: {}", dlerror()));
    CurlLibrary library;
    const char* missing = nullptr;
    // Keeps only the first name that dlsym could not resolve, so the error names one symbol while
    // every lookup still runs.
    const auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (function == nullptr && missing == nullptr) missing = name;
    };
    // The initialiser is called once here, so it is not kept in the struct.
    decltype(&curl_global_init) global_init = nullptr;
    find(global_init, "curl_global_init");
    find(library.easy_init, "curl_easy_init");
    find(library.easy_setopt, "curl_easy_setopt");
    find(library.easy_perform, "curl_easy_perform");
    find(library.easy_getinfo, "curl_easy_getinfo");
    find(library.easy_strerror, "curl_easy_strerror");
    find(library.easy_cleanup, "curl_easy_cleanup");
    find(library.url, "curl_url");
    find(library.url_set, "curl_url_set");
    find(library.url_get, "curl_url_get");
    find(library.url_cleanup, "curl_url_cleanup");
    find(library.free, "curl_free");
    if (missing != nullptr) return std::unexpected(fmt::format("the HTTP client lacks {}", missing));
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return std::unexpected(std::string("the HTTP client could not be initialised"));
    return library;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
    // A static local is initialised once, even with concurrent callers; a failed open is cached
    // too, so later calls return the same error without trying again.
    static const auto opened = open_curl_library();
    if (!opened) return std::unexpected(opened.error());
    return &*opened;
}

}  // namespace pelliquart::updates
