// Build-time tool: turns the built front end (web/dist) into a C++ source holding the embedded-file table,
// with each file Brotli-compressed, its content type, and the SHA-256 digest that the pages' security policy
// lists for scripts. Usage: embed_web_files <front-end folder> <output .cpp>
#include <algorithm>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <glib.h>

#include "config/embedded_files.h"

namespace {

namespace fs = std::filesystem;

struct SourceFile {
    std::string key;  // URL path
    std::string bytes;
};

std::expected<std::string, std::string> read_file(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::unexpected(fmt::format("cannot read {}", path.string()));
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::expected<std::vector<SourceFile>, std::string> collect(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(root, error))
        return std::unexpected(fmt::format("{} is not a folder", root.string()));
    std::vector<SourceFile> files;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        auto bytes = read_file(it->path());
        if (!bytes) return std::unexpected(bytes.error());
        files.push_back({"/" + fs::relative(it->path(), root).generic_string(), std::move(*bytes)});
    }
    if (error) return std::unexpected(fmt::format("cannot list {}: {}", root.string(), error.message()));
    std::ranges::sort(files, {}, &SourceFile::key);
    return files;
}

std::expected<std::string, std::string> compress(const SourceFile& file) {
    std::string out(BrotliEncoderMaxCompressedSize(file.bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               file.bytes.size(), reinterpret_cast<const std::uint8_t*>(file.bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data())))
        return std::unexpected(fmt::format("cannot compress {}", file.key));
    out.resize(size);
    return out;
}

std::string sha256_base64(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize digest_size = sizeof digest;
    g_checksum_get_digest(checksum, digest, &digest_size);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, digest_size);
    std::string text(encoded);
    g_free(encoded);
    return text;
}

// Keys and types come from file names of our own build; escaping keeps an odd name from breaking the source.
std::string cpp_string_literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += fmt::format("\\{}", static_cast<char>(c));
        else if (c < 0x20 || c >= 0x7F)
            out += fmt::format("\\{:03o}", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::expected<std::string, std::string> generate(const std::vector<SourceFile>& files) {
    std::ostringstream data, entries, scripts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        auto compressed = compress(file);
        if (!compressed) return std::unexpected(compressed.error());
        data << fmt::format("constexpr unsigned char file_{}[] = {{", i);
        for (std::size_t k = 0; k < compressed->size(); ++k) {
            if (k % 24 == 0) data << "\n   ";
            data << fmt::format(" {},", static_cast<unsigned char>((*compressed)[k]));
        }
        data << "\n};\n";
        const auto digest = sha256_base64(file.bytes);
        entries << fmt::format("    {{{}, {}, file_{}, {}, {}}},\n", cpp_string_literal(file.key),
                               cpp_string_literal(pelliquart::content_type_for(file.key, file.bytes)), i,
                               file.bytes.size(), cpp_string_literal(digest));
        if (file.key.ends_with(".js"))
            scripts << fmt::format("    {},\n", cpp_string_literal("'sha256-" + digest + "'"));
    }
    if (files.empty()) return std::unexpected("the front-end folder holds no files");
    std::string script_list = scripts.str();
    if (script_list.empty()) return std::unexpected("the front-end folder holds no script");
    return fmt::format(
        "// Generated at build time from the built front end; do not edit.\n"
        "#include \"config/embedded_files.h\"\n\n"
        "namespace pelliquart {{\nnamespace {{\n\n{}\n"
        "constexpr EmbeddedFile files[] = {{\n{}}};\n\n"
        "constexpr std::string_view script_sources[] = {{\n{}}};\n\n"
        "}}  // namespace\n\n"
        "const EmbeddedFileTable& embedded_web_files() {{\n"
        "    static const EmbeddedFileTable table{{files, script_sources}};\n"
        "    return table;\n}}\n\n"
        "}}  // namespace pelliquart\n",
        data.str(), entries.str(), script_list);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <front-end folder> <output .cpp>\n", argv[0]);
        return 2;
    }
    const auto files = collect(argv[1]);
    if (!files) {
        std::fprintf(stderr, "embed_web_files: %s\n", files.error().c_str());
        return 1;
    }
    const auto source = generate(*files);
    if (!source) {
        std::fprintf(stderr, "embed_web_files: %s\n", source.error().c_str());
        return 1;
    }
    // An unchanged table leaves the file untouched, so nothing that includes it is rebuilt.
    if (const auto existing = read_file(argv[2]); existing && *existing == *source) return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *source;
    if (!out.flush()) {
        std::fprintf(stderr, "embed_web_files: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
