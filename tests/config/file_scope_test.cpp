/*
 * Checks that check_file_in_scope admits a path only when, once . and .. segments are resolved, it
 * names a file added to the DialogPathRegistry. Every refusal quotes the path exactly as given.
 */
#include "config/file_scope.h"

#include <gtest/gtest.h>

namespace pelliquart {
namespace {

TEST(CheckFileInScope, AllowsOnlyFilesADialogReturned) {
    DialogPathRegistry registry;
    registry.add("/home/ada/exports/run-history.csv");
    registry.add("relative/picked.csv");  // never names a picked file

    struct Case {
        const char* path;
        bool allowed;
    };
    // A relative entry never matches, not even by the same text. A trailing slash, the parent
    // folder and an empty path are all refused.
    const Case cases[] = {
        {"/home/ada/exports/run-history.csv", true},
        {"/home/ada/exports/./other/../run-history.csv", true},
        {"/home/ada/exports/other.csv", false},
        {"/home/ada/exports", false},
        {"/home/ada/.bashrc", false},
        {"/home/ada/exports/run-history.csv/", false},
        {"relative/picked.csv", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = check_file_in_scope(registry, c.path);
        EXPECT_EQ(result.has_value(), c.allowed);
        if (!c.allowed) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), std::string("Path not allowed by file scope: ") + c.path);
        }
    }
}

}  // namespace
}  // namespace pelliquart
