/*
 * Runs one GET through the lazily loaded HTTP client. A fresh easy handle is owned by a
 * unique_ptr, its options limit the protocols to HTTPS and verify TLS, and a write callback
 * appends into a Transfer until the body limit is reached. The status code is read after perform,
 * whether or not perform succeeded.
 */
#include "updates/https_get.h"

#include <memory>

#include "updates/curl_library.h"

namespace pelliquart::updates {
namespace {

// Each request is a new handle; a redirect chain longer than this is no update site's.
constexpr long max_redirects = 10;

// State the write callback reaches through CURLOPT_WRITEDATA: the answer being built and the byte
// limit the body may not pass.
struct Transfer {
    HttpsAnswer answer;
    std::size_t body_limit = 0;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Checked before appending, so the body never exceeds the limit: with a limit of 10 and 8
    // bytes held, a 4-byte chunk is refused and none of it is kept.
    if (transfer.answer.body.size() + length > transfer.body_limit) {
        transfer.answer.body_too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.answer.body.append(data, length);
    return length;
}

}  // namespace

std::expected<HttpsAnswer, std::string> https_get(const std::string& url, const HttpsGetLimits& limits) {
    const auto library = curl_library();
    if (!library) return std::unexpected(library.error());
    const CurlLibrary& client = **library;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(client.easy_init(), client.easy_cleanup);
    if (!handle) return std::unexpected(std::string("the HTTP client could not be created"));
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.body_limit = limits.body_limit;
    // The client writes its detailed message here on failure; the buffer must outlive perform, so
    // it lives in this frame.
    char error_text[CURL_ERROR_SIZE] = {};
    client.easy_setopt(curl, CURLOPT_URL, url.c_str());
    client.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    client.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    client.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    client.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    client.easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
    client.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    client.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (limits.authority_file) client.easy_setopt(curl, CURLOPT_CAINFO, limits.authority_file->c_str());
    client.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.time_limit.count()));
    // Time-outs without signals: the request runs on a thread that is not the process's only one.
    client.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    client.easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    client.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = client.easy_perform(curl);
    client.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
    // Refusing a chunk makes perform report a write error; with the flag set, that error is the
    // size limit and comes back as an answer rather than a failure.
    if (result == CURLE_WRITE_ERROR && transfer.answer.body_too_large) return std::move(transfer.answer);
    if (result != CURLE_OK) {
        std::string text = client.easy_strerror(result);
        if (error_text[0] != '\0') text += std::string(": ") + error_text;
        return std::unexpected(std::move(text));
    }
    return std::move(transfer.answer);
}

}  // namespace pelliquart::updates
