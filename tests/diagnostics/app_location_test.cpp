/*
 * Tests how an executable path is read for diagnostics: which ancestor is the app bundle, whether
 * the path is translocated, and how raw bytes become displayable text.
 */
#include "diagnostics/app_location.h"

#include <gtest/gtest.h>

namespace pelliquart::diagnostics {
namespace {

TEST(AppLocation, TheNearestAncestorNamedDotAppIsTheBundle) {
    struct Case {
        const char* path;
        std::optional<std::string> bundle;
        bool translocated;
    };
    // A bundle is the nearest segment ending in lower-case .app with something before it, so
    // X.App, a bare .app and Xapp are not bundles, while the path itself may be one. Translocation
    // is a case-sensitive search for AppTranslocation anywhere in the path, with or without a
    // bundle.
    const Case cases[] = {
        {"/Applications/X.app/Contents/MacOS/X", "/Applications/X.app", false},
        {"/usr/bin/pelliquart", std::nullopt, false},
        {"/Applications/X.App/Contents/MacOS/X", std::nullopt, false},
        {"/Applications/Outer.app/Inner.app/Contents/MacOS/X", "/Applications/Outer.app/Inner.app", false},
        {"/opt/Pelliquart.app", "/opt/Pelliquart.app", false},
        {"/opt/.app/pelliquart", std::nullopt, false},
        {"/opt/a.b.app/pelliquart", "/opt/a.b.app", false},
        {"/opt/app/pelliquart", std::nullopt, false},
        {"/opt/Xapp/pelliquart", std::nullopt, false},
        {"relative/X.app/pelliquart", "relative/X.app", false},
        {"/private/var/folders/AppTranslocation/ABC/d/X.app/Contents/MacOS/X",
         "/private/var/folders/AppTranslocation/ABC/d/X.app", true},
        {"/home/me/MyAppTranslocationTests/pelliquart", std::nullopt, true},
        {"/home/me/apptranslocation/pelliquart", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find_app_bundle_path(c.path), c.bundle);
        EXPECT_EQ(is_translocated(c.path), c.translocated);
    }
}

TEST(AppLocation, BytesThatAreNotUtf8AreShownAsReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    // Valid UTF-8 passes through unchanged. A truncated sequence shows one replacement, an
    // overlong pair shows two, and an encoded surrogate shows one for all three bytes.
    const Case cases[] = {
        {"/opt/Pelliquart", "/opt/Pelliquart"},
        {"/opt/caf\xC3\xA9/\xF0\x9F\x98\x80", "/opt/caf\xC3\xA9/\xF0\x9F\x98\x80"},
        {"/opt/\xFF/x", "/opt/\xEF\xBF\xBD/x"},
        {"/opt/\xC3", "/opt/\xEF\xBF\xBD"},
        {"/opt/\xE2\x82/x", "/opt/\xEF\xBF\xBD/x"},
        {"/opt/\xC0\xAF", "/opt/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/opt/\xED\xA0\x80", "/opt/\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(display_text(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace pelliquart::diagnostics
