// Resolves requests of the application's scheme against the embedded-file table and prepares the answer.
#include "config/embedded_files.h"

#include <algorithm>
#include <array>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "model/utf8.h"

namespace pelliquart {
namespace {

std::string_view path_of_url(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        const auto host_end = url.find('/', scheme_end + 3);
        return host_end == std::string_view::npos ? std::string_view{} : url.substr(host_end);
    }
    return url;
}

// Gives 0–15 for a hex digit in either case and -1 for anything else; percent_decode reads -1 as
// "not an escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view extension_content_type(std::string_view path) {
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr std::array<Entry, 16> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".ico", "image/vnd.microsoft.icon"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".eot", "application/vnd.ms-fontobject"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    // Plain case-sensitive suffix test, first match wins, so "LOGO.PNG" falls through to
    // application/octet-stream.
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace

// Binary search that holds only because the table is sorted by path, as the generator sorts its
// keys. lower_bound lands on the first entry not less than the path, so an exact compare is still
// needed to tell a hit from a neighbour.
const EmbeddedFile* find_embedded_file(const EmbeddedFileTable& table, std::string_view path) {
    const auto found = std::ranges::lower_bound(table.files, path, {}, &EmbeddedFile::path);
    if (found == table.files.end() || found->path != path) return nullptr;
    return &*found;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test i + 2 < size makes sure both hex digits exist: "%41" becomes "A", while a
        // trailing "%4" or a non-hex "%zz" is copied byte for byte.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    // Invalid UTF-8 produced by the decoding is repaired here, so callers always get valid text.
    return utf8_text(bytes);
}

std::expected<AssetLookup, AssetLookupError> resolve_asset(const EmbeddedFileTable& table,
                                                           std::string_view url) {
    // Only one trailing slash is removed, and it is removed before decoding, so an encoded "%2F"
    // at the end survives it.
    std::string_view raw = path_of_url(url);
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty())
        path = "index.html";
    else if (path.starts_with('/'))
        path.erase(0, 1);

    const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
    std::vector<std::string> debug_lines;
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        if (const auto* file = find_embedded_file(table, "/" + candidates[i]))
            return AssetLookup{file, std::move(debug_lines)};
        // A line is logged for each miss that has a next candidate, so the final miss adds none.
        // The error then names the decoded path, not "index.html".
        if (i + 1 < std::size(candidates))
            debug_lines.push_back(
                fmt::format("Asset `{}` not found; fallback to {}", candidates[i], candidates[i + 1]));
    }
    return std::unexpected(
        AssetLookupError{fmt::format("Asset `{}` not found", path), std::move(debug_lines)});
}

// The generator also calls this at build time, so the type stored in the table comes from here.
// Magic bytes take priority over the name: a PNG saved as "x.txt" is stored as image/png.
std::string_view content_type_for(std::string_view path, std::string_view bytes) {
    struct Signature {
        std::string_view magic, type;
    };
    static constexpr std::array<Signature, 7> signatures{{
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
        {"GIF8", "image/gif"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"wOF2", "font/woff2"},
        {"wOFF", "font/woff"},
        {std::string_view("\0asm", 4), "application/wasm"},
    }};
    for (const auto& [magic, type] : signatures) {
        if (bytes.starts_with(magic)) return type;
    }
    return extension_content_type(path);
}

std::expected<std::string, std::string> decompress_file(const EmbeddedFile& file) {
    // The buffer is exactly the recorded size. A stream that needs more room fails the decode, and
    // one that yields fewer bytes fails the size check.
    std::string body(file.size, '\0');
    std::size_t decoded_size = body.size();
    const auto result = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(body.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size)
        return std::unexpected(fmt::format("Failed to decompress asset {}", file.path));
    return body;
}

std::expected<AssetResponse, AssetLookupError> serve_asset(const EmbeddedFileTable& table,
                                                           const ContentSecurityPolicy& policy,
                                                           std::string_view url) {
    auto lookup = resolve_asset(table, url);
    if (!lookup) return std::unexpected(std::move(lookup.error()));
    auto body = decompress_file(*lookup->file);
    if (!body) return std::unexpected(AssetLookupError{body.error(), std::move(lookup->debug_lines)});

    AssetResponse response{std::move(*body), std::string(lookup->file->content_type), std::nullopt,
                           std::move(lookup->debug_lines)};
    // Only documents ending in ".html" get a policy header. The digests are copied into strings
    // because policy_header_text takes a span of std::string.
    if (lookup->file->path.ends_with(".html")) {
        const std::vector<std::string> scripts(table.script_sources.begin(), table.script_sources.end());
        response.content_security_policy = policy_header_text(policy, scripts);
    }
    return response;
}

}  // namespace pelliquart
