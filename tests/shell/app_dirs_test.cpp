/*
 * Tests two things. resolve_app_dirs picks the application's data and log folders from an
 * environment lookup handed in by the caller. create_private_directories builds owner-only folders
 * on a real temporary directory, accepting folders that already exist and refusing paths blocked
 * by a plain file.
 */
#include "shell/app_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "support/temporary_directory.h"

namespace pelliquart::shell {
namespace {

TEST(ResolveAppDirs, FollowsXdgDataHomeElseHome) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> expected_data;
    };
    // XDG_DATA_HOME is followed only when it is set to an absolute path. Empty or relative values
    // fall back to HOME plus .local/share. With neither variable set, nothing is resolved.
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/com.pelliquart.app"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.pelliquart.app"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.pelliquart.app"},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.pelliquart.app"},
        {{{"XDG_DATA_HOME", "/only/xdg"}}, "/only/xdg/com.pelliquart.app"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected_data.value_or("none"));
        // The lookup answers from the case's map rather than the process environment, so the
        // result does not depend on the machine running the test.
        auto dirs =
            resolve_app_dirs("com.pelliquart.app", [&](const char* name) -> std::optional<std::string> {
                auto found = c.environment.find(name);
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            });
        // Comparing presence first keeps the dereferences below from running on an empty result.
        ASSERT_EQ(dirs.has_value(), c.expected_data.has_value());
        if (!dirs) continue;
        EXPECT_EQ(dirs->data, *c.expected_data);
        // In every case the logs folder is expected directly under the data folder.
        EXPECT_EQ(dirs->logs, *c.expected_data + "/logs");
    }
}

TEST(CreatePrivateDirectories, CreatesMissingFoldersForTheOwnerOnlyAndAcceptsExistingOnes) {
    testing::TemporaryDirectory temp;
    const auto nested = temp.path() / "a" / "b" / "c";
    // A second call on the same, now existing, path must also succeed.
    ASSERT_TRUE(create_private_directories(nested));
    ASSERT_TRUE(create_private_directories(nested));
    for (const auto& folder : {temp.path() / "a", temp.path() / "a" / "b", nested}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        // Every level the call had to create is checked, not only the deepest one; only the
        // permission bits are compared, and they must be 0700.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
}

TEST(CreatePrivateDirectories, FailsWhereAFileStandsInTheWay) {
    testing::TemporaryDirectory temp;
    std::FILE* file = std::fopen((temp.path() / "plain").c_str(), "w");
    std::fclose(file);
    // Both a path that is itself a plain file and a path that would need a folder below that file
    // must fail.
    EXPECT_FALSE(create_private_directories(temp.path() / "plain"));
    EXPECT_FALSE(create_private_directories(temp.path() / "plain" / "below"));
}

}  // namespace
}  // namespace pelliquart::shell
