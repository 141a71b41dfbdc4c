/*
 * Checks the AppContext that build_app_context produces: its identity and version fields, its
 * window descriptions in creation order, and pages served from the embedded files. Each served
 * page must carry a security policy listing the SHA-256 digest of every embedded script, and the
 * favicons must be present. parse_semantic_version is also tested on its own against valid and
 * malformed version strings.
 */
#include "config/app_context.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelliquart {
namespace {

// Computes the SHA-256 digest with GLib and base64-encodes its 32 bytes, the form that policy hash
// sources take. size is passed in as the buffer length and receives the digest length.
std::string sha256_base64(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize size = sizeof digest;
    g_checksum_get_digest(checksum, digest, &size);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, size);
    std::string text(encoded);
    g_free(encoded);
    return text;
}

class AppContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto built = build_app_context();
        // If building fails, the assertion ends the test here with the builder's error text.
        ASSERT_TRUE(built.has_value()) << built.error();
        context = std::move(*built);
    }
    AppContext context;
};

TEST_F(AppContextTest, CarriesTheIdentityAndAParsedVersion) {
    EXPECT_EQ(context.product_name, "Pelliquart");
    EXPECT_EQ(context.identifier, "com.pelliquart.app");
    // The version text must parse and equal the stored semantic_version.
    const auto parsed = parse_semantic_version(context.version);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, context.semantic_version);
    EXPECT_TRUE(context.site_address.starts_with("https://"));
    EXPECT_EQ(context.update_endpoint, context.site_address + "/api/updates/check");
    EXPECT_EQ(context.updater.pubkey.size(), 87u);
    EXPECT_FALSE(context.updater.active);
}

TEST_F(AppContextTest, DescribesTheThreeWindowsInCreationOrder) {
    struct Expected {
        const char* label;
        const char* page;
        const char* title;
        double width, height;
        bool centered, resizable, decorations, always_on_top, visible, file_drop;
        // A single expected value is compared with both focusable and focus_on_show.
        bool takes_focus;  // when shown, and when clicked
    };
    const Expected expected[] = {
        {"splash", "splash.html", "", 300, 300, true, false, false, true, true, true, true},
        {"main", "index.html", "Pelliquart", 1200, 780, true, true, true, false, false, false, true},
        // The strip floats over the application being played into, which keeps the keyboard.
        {"miniplayer", "miniplayer.html", "Pelliquart Mini Player", 400, 52, false, false, false, true, false,
         true, false},
    };
    ASSERT_EQ(context.windows.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto& window = context.windows[i];
        SCOPED_TRACE(e.label);
        EXPECT_EQ(window.label, e.label);
        EXPECT_EQ(window.page, e.page);
        EXPECT_EQ(window.title, e.title);
        EXPECT_EQ(window.size.width, e.width);
        EXPECT_EQ(window.size.height, e.height);
        EXPECT_EQ(window.centered, e.centered);
        EXPECT_EQ(window.resizable, e.resizable);
        EXPECT_EQ(window.decorations, e.decorations);
        EXPECT_EQ(window.always_on_top, e.always_on_top);
        EXPECT_EQ(window.visible, e.visible);
        EXPECT_EQ(window.file_drop, e.file_drop);
        EXPECT_EQ(window.focusable, e.takes_focus);
        EXPECT_EQ(window.focus_on_show, e.takes_focus);
        EXPECT_TRUE(window.transparent);
        EXPECT_TRUE(window.create_at_start);
        // Only the main window has minimum and maximum sizes.
        EXPECT_EQ(window.min_size.has_value(), window.label == "main");
        EXPECT_EQ(window.max_size.has_value(), window.label == "main");
    }
    const auto* main = find_window(context, main_window_label);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->min_size->width, 960);
    EXPECT_EQ(main->min_size->height, 640);
    EXPECT_EQ(main->max_size->width, 1400);
    EXPECT_EQ(main->max_size->height, 900);
    // Looking up an unknown label yields nullptr.
    EXPECT_EQ(find_window(context, "settings"), nullptr);
}

// The policy lists a digest of every built script, taken over the bytes a page actually receives.
TEST_F(AppContextTest, ServesEveryDocumentWithTheDigestOfEveryBuiltScript) {
    const auto& files = *context.embedded_files;
    std::vector<std::string> script_sources;
    for (const auto& file : files.files) {
        if (!file.path.ends_with(".js")) continue;
        // Scripts are decompressed first, because the digest must cover the bytes a page receives,
        // not the stored form.
        const auto body = decompress_file(file);
        ASSERT_TRUE(body.has_value()) << body.error();
        script_sources.push_back("'sha256-" + sha256_base64(*body) + "'");
    }
    ASSERT_FALSE(script_sources.empty());
    // The same expected policy applies to every page.
    const auto expected_policy = policy_header_text(context.security_policy, script_sources);

    for (const auto& window : context.windows) {
        SCOPED_TRACE(window.page);
        const auto response = serve_asset(files, context.security_policy, "app://localhost/" + window.page);
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->content_type, "text/html");
        EXPECT_EQ(response->content_security_policy, expected_policy);
        EXPECT_NE(response->body.find("<div id=\"root\"></div>"), std::string::npos);
    }
}

TEST_F(AppContextTest, ServesTheFaviconsThatEveryDocumentLinks) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {{"/favicon.svg", "image/svg+xml"}, {"/favicon.ico", "image/vnd.microsoft.icon"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* file = find_embedded_file(*context.embedded_files, c.path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->content_type, c.type);
    }
}

TEST(ParseSemanticVersion, AcceptsThreeDecimalParts) {
    struct Case {
        const char* text;
        std::optional<SemanticVersion> expected;
    };
    // A version needs exactly three decimal parts with no leading zeros, sign or prefix.
    const Case cases[] = {
        {"2.1.2", SemanticVersion{2, 1, 2}},
        {"0.0.0", SemanticVersion{0, 0, 0}},
        {"10.20.300", SemanticVersion{10, 20, 300}},
        {"2.1", std::nullopt},
        {"2.1.2.1", std::nullopt},
        {"02.1.2", std::nullopt},
        {"2..2", std::nullopt},
        {"v2.1.2", std::nullopt},
        {"2.1.-2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_semantic_version(c.text);
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, *c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
