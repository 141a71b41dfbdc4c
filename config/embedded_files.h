// The front-end files compiled into the executable, and how a request of the application's own scheme finds
// one: URL to table entry (with the fallbacks that let page routes reach the main document), content type and
// the policy header of documents.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/security_policy.h"

namespace pelliquart {

struct EmbeddedFile {
    std::string_view path;  // URL path, beginning with "/"
    std::string_view content_type;
    std::span<const unsigned char> brotli;  // the file's bytes as one Brotli stream
    std::size_t size;                       // bytes once decompressed
    std::string_view sha256_base64;         // digest of the decompressed bytes
};

struct EmbeddedFileTable {
    std::span<const EmbeddedFile> files;  // sorted by path
    // "'sha256-<base64>'" of every script, added to `script-src` of every served document.
    std::span<const std::string_view> script_sources;
};

// The table generated from the built front end.
const EmbeddedFileTable& embedded_web_files();

const EmbeddedFile* find_embedded_file(const EmbeddedFileTable& table, std::string_view path);

// The table entry a request URL resolves to, and the debug lines of the fallbacks taken on the way.
struct AssetLookup {
    const EmbeddedFile* file;
    std::vector<std::string> debug_lines;
};

// Fails only when even "index.html" is missing; the lines logged so far come with the error.
struct AssetLookupError {
    std::string message;
    std::vector<std::string> debug_lines;
};

std::expected<AssetLookup, AssetLookupError> resolve_asset(const EmbeddedFileTable& table,
                                                           std::string_view url);

// Percent-decodes a URL path: an incomplete escape stays as written, and bytes that do not form UTF-8 become
// U+FFFD.
std::string percent_decode(std::string_view text);

// Recognises a few binary formats by their first bytes, else goes by the path's extension.
std::string_view content_type_for(std::string_view path, std::string_view bytes);

std::expected<std::string, std::string> decompress_file(const EmbeddedFile& file);

struct AssetResponse {
    std::string body;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // documents only
    std::vector<std::string> debug_lines;
};

// Everything the scheme handler needs to answer one request.
std::expected<AssetResponse, AssetLookupError> serve_asset(const EmbeddedFileTable& table,
                                                           const ContentSecurityPolicy& policy,
                                                           std::string_view url);

}  // namespace pelliquart
