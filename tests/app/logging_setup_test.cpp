/*
 * Tests configure_logging with a headless shell, a temporary log folder and a clock fixed at one
 * instant, so every written line is known in advance. Fixture owns the temporary directory, a
 * tmpfile standing in for the console and the shell; configure() builds the logger and installs it
 * globally. The destructor uninstalls the logger before closing the console, so no log call
 * reaches a closed stream. The tests cover the start-only size limit, the order of console, event
 * and file writes, the dropping of trace and debug, and owner-only modes.
 */
#include "app/logging_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "log/log.h"
#include "shell/headless/headless_shell.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

using namespace std::chrono;

// Handed to configure_logging as the clock, so every line carries the same timestamp that
// fixed_line shows.
const auto fixed_time = sys_days{2025y / 6 / 7} + 8h + 9min + 10s;
// The exact INFO line expected for the message hello at fixed_time; the tests add a newline for
// each line written.
constexpr const char* fixed_line = "[2025-06-07][08:09:10][pelliquart_lib][INFO] hello";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Flushes first so that output still in the stdio buffer is read, then rewinds and reads in
// 4096-byte blocks until fread returns 0.
std::string read_stream(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (auto count = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, count);
    return text;
}

struct Fixture {
    testing::TemporaryDirectory temp;
    // The same folder is given both to the shell's AppDirs and to configure_logging.
    std::filesystem::path log_dir = temp.path() / "data" / "logs";
    std::FILE* console = std::tmpfile();
    shell::HeadlessShell shell{shell::AppDirs{temp.path() / "data", log_dir}, {}};

    ~Fixture() {
        logging::install_logger(nullptr);
        std::fclose(console);
    }

    std::shared_ptr<logging::Logger> configure() {
        auto logger = configure_logging({console, &shell, log_dir, [] { return fixed_time; }});
        // The ternary calls error() only when there is no value, so the message is built safely on
        // both paths.
        EXPECT_TRUE(logger.has_value()) << (logger ? "" : logger.error());
        // On failure no logger is installed and null is returned, so the test's later content
        // checks fail rather than the test stopping here.
        if (!logger) return nullptr;
        logging::install_logger(*logger);
        return *logger;
    }
};

TEST(ConfigureLogging, DeletesOnlyAFileLargerThanTheLimitAtStart) {
    struct Case {
        std::optional<std::size_t> existing_bytes;
        bool kept;
    };
    // Each case gives the size of a log file left before start and whether its content survives.
    // 40'000 bytes is kept and 40'001 deleted, so the limit is inclusive; with no file at all,
    // only the new line is found.
    const Case cases[] = {{std::nullopt, false}, {0, true},       {39'999, true},
                          {40'000, true},        {40'001, false}, {90'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing_bytes ? std::to_string(*c.existing_bytes) : "no file");
        Fixture fixture;
        std::string old_content;
        if (c.existing_bytes) {
            // The folder must exist before the ofstream opens the file, or the old content would
            // never be written.
            ASSERT_TRUE(shell::create_private_directories(fixture.log_dir));
            old_content.assign(*c.existing_bytes, 'x');
            std::ofstream(log_file_path(fixture.log_dir), std::ios::binary) << old_content;
        }
        fixture.configure();
        logging::info("pelliquart_lib", "hello");
        // A kept file holds the old bytes followed by the new line; a deleted one holds only the
        // new line.
        const std::string expected = (c.kept ? old_content : std::string()) + fixed_line + "\n";
        EXPECT_EQ(read_file(log_file_path(fixture.log_dir)), expected);
    }
}

TEST(ConfigureLogging, AFileThatGrowsPastTheLimitKeepsGrowingUntilTheNextStart) {
    Fixture fixture;
    fixture.configure();
    for (int i = 0; i < 1000; ++i)
        logging::info("pelliquart_lib", "hello");
    // 1000 lines of fixed_line plus a newline pass the limit, and the exact size shows that
    // nothing was cut or rotated while the process ran.
    EXPECT_GT(std::filesystem::file_size(log_file_path(fixture.log_dir)), 40'000u);
    EXPECT_EQ(std::filesystem::file_size(log_file_path(fixture.log_dir)),
              1000 * (std::string(fixed_line).size() + 1));
}

TEST(ConfigureLogging, WritesConsoleThenWindowsThenFileAndDropsDebugAndTrace) {
    Fixture fixture;
    std::vector<std::pair<std::string, std::string>> seen_at_emit;  // console and file content at emit time
    // Runs at each emit and snapshots both console and file, which shows that the console is
    // written before the event and the file after it.
    fixture.shell.set_event_listener([&](const shell::EmittedEvent&) {
        seen_at_emit.emplace_back(read_stream(fixture.console), read_file(log_file_path(fixture.log_dir)));
    });
    fixture.configure();

    // Neither line appears below: console, file and events hold only the INFO and WARN lines.
    logging::trace("pelliquart_lib", "trace");
    logging::debug("pelliquart_lib", "debug");
    logging::info("pelliquart_lib", "hello");
    logging::warn("pelliquart_lib::run", "careful {}", 42);

    const std::string warn_line = "[2025-06-07][08:09:10][pelliquart_lib::run][WARN] careful 42";
    const std::string both = std::string(fixed_line) + "\n" + warn_line + "\n";
    EXPECT_EQ(read_stream(fixture.console), both);
    EXPECT_EQ(read_file(log_file_path(fixture.log_dir)), both);
    ASSERT_EQ(seen_at_emit.size(), 2u);
    EXPECT_EQ(seen_at_emit[0].first, std::string(fixed_line) + "\n");  // already on the console
    EXPECT_EQ(seen_at_emit[0].second, "");                             // not yet in the file
    EXPECT_EQ(fixture.shell.emitted_events(),
              (std::vector<shell::EmittedEvent>{
                  {"log://log",
                   R"({"level":"INFO","message":"[2025-06-07][08:09:10][pelliquart_lib][INFO] hello"})"},
                  {"log://log", R"({"level":"WARN","message":")" + warn_line + R"("})"}}));
}

TEST(ConfigureLogging, CreatesTheFolderAndTheFileForTheOwnerOnly) {
    Fixture fixture;
    fixture.configure();
    struct stat status {};
    ASSERT_EQ(::stat(fixture.log_dir.c_str(), &status), 0);
    // Only the permission bits are compared: 0700 for the folder and 0600 for the file.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log_file_path(fixture.log_dir).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(log_file_path(fixture.log_dir).filename(), "Pelliquart.log");
}

}  // namespace
}  // namespace pelliquart
