/*
 * Tests the embedded asset table: URL lookup with its fallbacks, percent decoding, content-type
 * sniffing, serving decompressed bodies with a security policy, and refusing damaged Brotli
 * streams. FixtureTable compresses plain texts into a table shaped like the real one, and
 * fixture() builds one shared instance of eight files that several tests read. The serving test
 * also checks that the table's script sources end up in script-src.
 */
#include "config/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace pelliquart {
namespace {

// A small table built the way the generator builds the real one: sorted keys, Brotli streams, scripts'
// sources.
class FixtureTable {
  public:
    // Entries pass through a std::map first, so files come out sorted by path whatever order the
    // list gives, as the generated table is sorted.
    FixtureTable(std::initializer_list<std::pair<const std::string, std::string>> entries) {
        const std::map<std::string, std::string> contents(entries);
        for (const auto& [path, bytes] : contents) {
            auto& stored = streams_.emplace_back(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
            // size goes in as the buffer's capacity and comes back as the bytes written, so the
            // resize below trims the buffer to the real stream.
            std::size_t size = stored.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                  reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                  reinterpret_cast<std::uint8_t*>(stored.data()));
            stored.resize(size);
            const auto& key = keys_.emplace_back(path);
            // The content type is sniffed from the uncompressed bytes, and size records their
            // length, which decompress_file checks the stream against.
            files_.push_back({key,
                              content_type_for(key, bytes),
                              {reinterpret_cast<const unsigned char*>(stored.data()), stored.size()},
                              bytes.size(),
                              "digest"});
        }
        table_ = {files_, sources_};
    }
    const EmbeddedFileTable& table() const { return table_; }

  private:
    // Deques, because emplace_back on a deque leaves existing elements in place, so the views and
    // spans each EmbeddedFile keeps into earlier keys and streams stay valid as more are added.
    std::deque<std::string> keys_, streams_;
    std::vector<EmbeddedFile> files_;
    std::vector<std::string_view> sources_{"'sha256-one='", "'sha256-two='"};
    EmbeddedFileTable table_;
};

// A function-local static, built on the first call and shared by every later caller, so the
// compression runs once.
const FixtureTable& fixture() {
    static const FixtureTable table({
        {"/index.html", "<!doctype html><title>main</title>"},
        {"/splash.html", "<!doctype html><title>splash</title>"},
        {"/docs/index.html", "<!doctype html><title>docs</title>"},
        {"/assets/App-B6g-Vf2j.css", "body{}"},
        {"/assets/main-BJoHR1sV.js", "export {};"},
        {"/favicon.svg", "<svg/>"},
        {"/caf\xC3\xA9.txt", "accent"},
        {"/fonts/Satoshi-Regular.woff2", std::string("wOF2\0\0\0\1", 8)},
    });
    return table;
}

TEST(ResolveAsset, FindsTheEntryOrFallsBackWithADebugLineBeforeEachFallback) {
    struct Case {
        const char* url;
        const char* key;
        std::vector<std::string> debug_lines;
    };
    // For /docs/ the trailing slash goes, docs and docs.html miss, and docs/index.html hits, with
    // one debug line per miss. For /schedule all three guesses miss and /index.html answers. Query
    // and fragment are cut before lookup, and %C3%A9 decodes to the stored UTF-8 name.
    const Case cases[] = {
        {"app://localhost/", "/index.html", {}},
        {"app://localhost", "/index.html", {}},
        {"/", "/index.html", {}},
        {"app://localhost/splash.html", "/splash.html", {}},
        {"app://localhost/splash", "/splash.html", {"Asset `splash` not found; fallback to splash.html"}},
        {"app://localhost/docs",
         "/docs/index.html",
         {"Asset `docs` not found; fallback to docs.html",
          "Asset `docs.html` not found; fallback to docs/index.html"}},
        {"app://localhost/docs/",
         "/docs/index.html",
         {"Asset `docs` not found; fallback to docs.html",
          "Asset `docs.html` not found; fallback to docs/index.html"}},
        {"app://localhost/schedule",
         "/index.html",
         {"Asset `schedule` not found; fallback to schedule.html",
          "Asset `schedule.html` not found; fallback to schedule/index.html",
          "Asset `schedule/index.html` not found; fallback to index.html"}},
        {"app://localhost/assets/App-B6g-Vf2j.css?v=3#top", "/assets/App-B6g-Vf2j.css", {}},
        {"app://localhost/splash.html#anchor", "/splash.html", {}},
        {"app://localhost/caf%C3%A9.txt", "/caf\xC3\xA9.txt", {}},
        {"app://localhost/fonts/Satoshi-Regular.woff2", "/fonts/Satoshi-Regular.woff2", {}},
        // A query cut before the path is read cannot smuggle a path in.
        {"app://localhost/?/splash.html", "/index.html", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto lookup = resolve_asset(fixture().table(), c.url);
        ASSERT_TRUE(lookup.has_value());
        EXPECT_EQ(lookup->file->path, c.key);
        EXPECT_EQ(lookup->debug_lines, c.debug_lines);
    }
}

// With no /index.html the last fallback misses too: the error names the asset as requested and
// carries the three fallback lines logged on the way.
TEST(ResolveAsset, FailsWithTheLinesLoggedWhenEvenTheMainDocumentIsMissing) {
    const FixtureTable table({{"/splash.html", "<!doctype html>"}});
    const auto lookup = resolve_asset(table.table(), "app://localhost/nothing");
    ASSERT_FALSE(lookup.has_value());
    EXPECT_EQ(lookup.error().message, "Asset `nothing` not found");
    EXPECT_EQ(lookup.error().debug_lines.size(), 3u);
}

// An escape that is not % plus two hex digits stays as written. Decoded bytes that are not valid
// UTF-8 become U+FFFD, one per broken piece: %C3%28 gives one replacement, then a valid (.
TEST(PercentDecode, ReplacesWhatItCannotDecodeInsteadOfRejecting) {
    struct Case {
        const char* encoded;
        std::string decoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%e2%82%ac", "\xE2\x82\xAC"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz1", "%zz1"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%C3", "\xEF\xBF\xBD"},
        {"%C3%28", "\xEF\xBF\xBD("},
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is no UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(percent_decode(c.encoded), c.decoded);
    }
}

// Content is sniffed first, so a PNG signature wins over the .bin extension. /data, with
// unrecognised bytes and no extension, gets application/octet-stream.
TEST(ContentTypeFor, RecognisesContentFirstThenTheExtension) {
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "<!doctype html>", "text/html"},
        {"/assets/main-BJoHR1sV.js", "export {};", "text/javascript"},
        {"/assets/App-B6g-Vf2j.css", "body{}", "text/css"},
        {"/favicon.svg", "<svg/>", "image/svg+xml"},
        {"/favicon.ico", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
        {"/Icon512.png", "\x89PNG\r\n\x1a\n....", "image/png"},
        {"/image.bin", "\x89PNG\r\n\x1a\n....", "image/png"},
        {"/fonts/Satoshi-Regular.woff2", "wOF2....", "font/woff2"},
        {"/fonts/Satoshi-Regular.ttf", std::string("\0\1\0\0", 4), "font/ttf"},
        {"/data", "anything", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(content_type_for(c.path, c.bytes), c.type);
    }
}

// Only the two HTML answers carry the policy; the script and stylesheet get none. The document
// policy is the maker.example policy with the fixture's two script sources appended to script-src.
TEST(ServeAsset, AnswersDecompressedBytesWithTypeAndPolicyOnDocumentsOnly) {
    const auto policy = make_content_security_policy("maker.example");
    const std::string document_policy =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-one=' 'sha256-two='; "
        "style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
        "connect-src 'self' https://maker.example https://*.maker.example";
    struct Case {
        const char* url;
        std::string body;
        const char* type;
        std::optional<std::string> policy;
    };
    const Case cases[] = {
        {"app://localhost/", "<!doctype html><title>main</title>", "text/html", document_policy},
        {"app://localhost/splash", "<!doctype html><title>splash</title>", "text/html", document_policy},
        {"app://localhost/assets/main-BJoHR1sV.js", "export {};", "text/javascript", std::nullopt},
        {"app://localhost/assets/App-B6g-Vf2j.css?x", "body{}", "text/css", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto response = serve_asset(fixture().table(), policy, c.url);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->content_type, c.type);
        EXPECT_EQ(response->content_security_policy, c.policy);
    }
}

// A good entry is copied and damaged one way per copy: a recorded size one byte short, and a
// stream cut in half. decompress_file must refuse both.
TEST(DecompressFile, RefusesAStreamThatDoesNotMatchItsRecordedSize) {
    const auto& good = *find_embedded_file(fixture().table(), "/index.html");
    auto wrong_size = good;
    wrong_size.size -= 1;
    auto truncated = good;
    truncated.brotli = good.brotli.first(good.brotli.size() / 2);
    EXPECT_TRUE(decompress_file(good).has_value());
    EXPECT_FALSE(decompress_file(wrong_size).has_value());
    EXPECT_FALSE(decompress_file(truncated).has_value());
}

}  // namespace
}  // namespace pelliquart
