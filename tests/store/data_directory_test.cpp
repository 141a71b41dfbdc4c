/*
 * Tests how the data directory is found from the environment and how directories are created
 * owner-only. app_data_directory reads variables through a fixed lookup: it uses XDG_DATA_HOME
 * only when that is an absolute path, falls back to HOME/.local/share, and fails when neither is
 * absolute. create_private_directories is checked under several umasks, against folders that
 * already exist, and with a plain file where a directory is wanted. mode_of reads the permission
 * bits back with stat.
 */
#include "store/data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/fixed_environment.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

using testing::fixed_environment;

// An empty or relative XDG_DATA_HOME counts as unset. With {"XDG_DATA_HOME","rel"} and HOME
// /home/u, the answer falls back to /home/u/.local/share.
TEST(AppDataDirectory, FollowsTheXdgRules) {
    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> environment;
        std::expected<std::filesystem::path, std::string> expected;
    };
    // Both failing cases share this one error, so a relative HOME fails exactly like having no
    // variables at all.
    const auto none = std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is an absolute path"));
    const Case cases[] = {
        {"data home set", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/com.pelliquart.app"},
        {"data home empty",
         {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.local/share/com.pelliquart.app"},
        {"data home relative",
         {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/com.pelliquart.app"},
        {"only home", {{"HOME", "/home/u"}}, "/home/u/.local/share/com.pelliquart.app"},
        {"home relative", {{"HOME", "u"}}, none},
        {"nothing", {}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app_data_directory(fixed_environment(c.environment)), c.expected);
    }
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so the result compares directly with 0700.
    return status.st_mode & 07777;
}

TEST(CreatePrivateDirectories, NewDirectoriesAreOwnerOnlyWhateverTheUmask) {
    // A plain mkdir would leave group and other bits under umask 0, and under 0277 it would even
    // strip the owner's write bit. Expecting 0700 for every mask shows that the modes are set
    // regardless of the umask.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0277}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        testing::TemporaryDirectory root;
        const mode_t previous = ::umask(mask);
        auto created = create_private_directories(root.path() / "a" / "b" / "c");
        ::umask(previous);
        ASSERT_TRUE(created.has_value()) << created.error();
        EXPECT_EQ(mode_of(root.path() / "a"), 0700);
        EXPECT_EQ(mode_of(root.path() / "a" / "b"), 0700);
        EXPECT_EQ(mode_of(root.path() / "a" / "b" / "c"), 0700);
    }
}

TEST(CreatePrivateDirectories, LeavesExistingDirectoriesAlone) {
    testing::TemporaryDirectory root;
    const auto existing = root.path() / "shared";
    ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
    // mkdir's mode is filtered by the umask, so chmod makes the parent exactly 0755 before the
    // check.
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
    ASSERT_TRUE(create_private_directories(existing / "app").has_value());
    ASSERT_TRUE(create_private_directories(existing / "app").has_value());  // a second call is no failure
    EXPECT_EQ(mode_of(existing), 0755);
    // The existing parent keeps 0755, and only the folder the call created becomes 0700.
    EXPECT_EQ(mode_of(existing / "app"), 0700);
}

TEST(CreatePrivateDirectories, MakesAnExistingLooseFolderPrivateButNotItsParents) {
    testing::TemporaryDirectory root;
    const auto shared = root.path() / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((shared / "app").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((shared / "app").c_str(), 0755), 0);
    ASSERT_TRUE(create_private_directories(shared / "app").has_value());
    EXPECT_EQ(mode_of(shared), 0755);
    // Unlike its parent, an existing target is narrowed to 0700.
    EXPECT_EQ(mode_of(shared / "app"), 0700);
}

TEST(CreatePrivateDirectories, AFileInTheWayIsAnError) {
    struct Case {
        const char* name;
        std::filesystem::path file;    // created as a plain file
        std::filesystem::path target;  // the directory asked for
    };
    testing::TemporaryDirectory root;
    const Case cases[] = {
        {"at the target", root.path() / "f1", root.path() / "f1"},
        {"at a parent", root.path() / "f2", root.path() / "f2" / "app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(c.file) << "x";
        auto created = create_private_directories(c.target);
        ASSERT_FALSE(created.has_value());
        // The error names the file that is in the way, not the target, followed by the system's
        // ENOTDIR text.
        EXPECT_EQ(created.error(), c.file.string() + ": Not a directory");
    }
}

}  // namespace
}  // namespace pelliquart
