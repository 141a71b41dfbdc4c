#include "app/setup.h"

#include <gtest/gtest.h>

#include <mutex>

#include "log/logger.h"
#include "shell/headless/headless_shell.h"

namespace pelliquart {
namespace {

// Log lines and step calls in one sequence, so that their interleaving is visible.
class Journal {
  public:
    Journal() {
        auto logger = std::make_shared<logging::Logger>();
        logger->add_output([this](const logging::LogRecord& record) {
            add(std::string(logging::level_name(record.level)) + " " + std::string(record.message));
        });
        logging::install_logger(std::move(logger));
    }
    ~Journal() { logging::install_logger(nullptr); }
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

struct Failures {
    std::optional<std::string> menu = std::nullopt;
    std::optional<std::string> tray = std::nullopt;
    std::optional<std::string> database = std::nullopt;
};

SetupSteps recording_steps(Journal& journal, const Failures& failures, shell::WindowShell& shell) {
    auto step = [&journal, &shell](std::string name) {
        journal.add("call " + name + (shell.on_main_thread() ? "" : " (not on the main thread)"));
    };
    auto failing = [step](std::string name, std::optional<std::string> failure) {
        return [step, name, failure](App&) -> std::expected<void, std::string> {
            step(name);
            if (failure) return std::unexpected(*failure);
            return {};
        };
    };
    SetupSteps steps;
    steps.notification_permission = [step](App&) {
        step("notification permission");
        return std::string("granted");
    };
    steps.install_menu = failing("menu", failures.menu);
    steps.install_tray = failing("tray", failures.tray);
    steps.create_automation_manager = [step](App&) { step("automation manager"); };
    steps.open_database = failing("database", failures.database);
    steps.create_run_manager = [step](App&) { step("run manager"); };
    steps.create_keep_awake_manager = [step](App&) { step("keep-awake manager"); };
    return steps;
}

const std::vector<std::string> full_sequence = {
    "INFO 🚀 Application starting up",
    "call notification permission",
    "INFO Notification permission granted: granted",
    "INFO Setting up native menu system",
    "call menu",
    "INFO Native menu system initialized successfully",
    "INFO This is an info message (production)",
    "WARN This is a warning message",
    "call tray",
    "INFO Initializing automation manager...",
    "call automation manager",
    "INFO Automation manager created successfully",
    "INFO Automation manager stored in app state",
    "call database",
    "INFO Database connection pool initialized and stored in app state",
    "call run manager",
    "INFO Run manager initialized and stored in app state",
    "call keep-awake manager",
    "INFO Keep-awake manager initialized and stored in app state",
};

std::vector<std::string> prefix(std::size_t count) {
    return {full_sequence.begin(), full_sequence.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(Setup, RunsItsStepsInOrderAndStopsAtTheThreeFailurePoints) {
    struct Case {
        const char* name;
        Failures failures;
        std::vector<std::string> expected_journal;
        std::optional<std::string> expected_error;
    };
    auto menu_failure = prefix(5);
    menu_failure.push_back("ERROR Failed to create app menu: no menu bar");
    auto database_failure = prefix(14);
    database_failure.push_back("ERROR Failed to initialize database pool: unable to open database file");
    const Case cases[] = {
        {"everything succeeds", {}, full_sequence, std::nullopt},
        {"menu fails", {.menu = "no menu bar"}, menu_failure, "Failed to setup app: no menu bar"},
        {"tray fails",
         {.tray = "no icon"},
         prefix(9),
         "Failed to setup app: Failed to initialize tray icon: no icon"},
        {"database fails",
         {.database = "unable to open database file"},
         database_failure,
         "Failed to setup app: unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Runtime runtime({1, 1});
        shell::HeadlessShell shell({"/nonexistent/data", "/nonexistent/data/logs"}, {});
        App app(shell, runtime);
        const auto steps = recording_steps(journal, c.failures, shell);
        shell.install_setup_hook([&] { return setup(app, steps); });

        auto started = shell.start();

        EXPECT_EQ(journal.entries(), c.expected_journal);
        if (c.expected_error) {
            ASSERT_FALSE(started.has_value());
            EXPECT_EQ(started.error(), *c.expected_error);
        } else {
            EXPECT_TRUE(started.has_value());
        }
    }
}

TEST(Setup, WithoutOtherSubsystemsLogsOnlyItsOwnLines) {
    Journal journal;
    Runtime runtime({1, 1});
    shell::HeadlessShell shell({"/nonexistent/data", "/nonexistent/data/logs"}, {});
    App app(shell, runtime);
    EXPECT_TRUE(setup(app, SetupSteps{}).has_value());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"INFO 🚀 Application starting up",
                                                           "INFO This is an info message (production)",
                                                           "WARN This is a warning message"}));
}

}  // namespace
}  // namespace pelliquart
