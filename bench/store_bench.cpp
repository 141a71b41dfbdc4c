// Times saving and loading a 100-macro, 2,000-events-per-macro application state (about 40 MB of event text)
// through the command dispatcher, beside the floor of writing the same bytes into one table in one
// transaction with SQLite alone; then the run-history list and totals over 100,000 rows. Prints figures only.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/commands.h"
#include "commands/app.h"
#include "commands/dispatcher.h"
#include "model/app_state.h"
#include "model/json_duplicates.h"
#include "model/json_write.h"
#include "shell/bridge_rules.h"
#include "shell/headless/headless_shell.h"
#include "store/app_state_store.h"
#include "store/data_directory.h"
#include "store/database.h"
#include "store/run_history.h"

namespace {

using namespace pelliquart;
using Clock = std::chrono::steady_clock;

// Elapsed seconds as a double, the unit every timing below returns.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds macros × events of synthetic state; events alternate type 1 and 2, and each carries an
// element whose original coordinates copy the event's own.
AppStateRecord make_state(int macros, int events) {
    AppStateRecord state;
    state.settings = default_run_settings();
    state.window = WindowState{1200, 780, 100, 50};
    for (int m = 0; m < macros; ++m) {
        MacroRecord macro;
        macro.id = "macro-" + std::to_string(m);
        macro.name = "Macro " + std::to_string(m);
        macro.color_id = "blue";
        macro.color_hex = "#3366ff";
        macro.icon_id = "play";
        macro.active = true;
        macro.order = m;
        // The optional event list is created empty first, so the pushes below have a vector to
        // fill.
        macro.raw_events.emplace();
        for (int e = 0; e < events; ++e) {
            MacroEvent event;
            event.time = e * 0.0137;
            event.type = e % 2 == 0 ? 1 : 2;
            event.x = 100.5 + e % 1440;
            event.y = 200.25 + e % 900;
            event.click_type = "left";
            ElementInfo element;
            element.role = "AXButton";
            element.title = "Save";
            element.original_x = *event.x;
            element.original_y = *event.y;
            event.element = element;
            macro.raw_events->push_back(std::move(event));
        }
        state.macros.push_back(std::move(macro));
    }
    return state;
}

// The floor: the same event texts inserted into one plain table in one transaction with SQLite's own API,
// on a connection set up as the store's (write-ahead log).
double floor_seconds(const std::filesystem::path& path, const std::vector<std::string>& texts) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db, "PRAGMA journal_mode = WAL; CREATE TABLE IF NOT EXISTS blobs (id INTEGER PRIMARY KEY, body TEXT)",
        nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    // Deleting inside the transaction clears the previous best_of run's rows, so each run inserts
    // the same rows into an empty table.
    sqlite3_exec(db, "BEGIN; DELETE FROM blobs;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO blobs (id, body) VALUES (?1, ?2)", -1, &insert, nullptr);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
        // SQLITE_STATIC makes SQLite use the text in place; texts outlives the statement, which is
        // finalized before returning.
        sqlite3_bind_text(insert, 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = seconds_since(start);
    sqlite3_close(db);
    return elapsed;
}

// Reads every body back in id order and sums their lengths; with no rows it returns -1, which
// best_of then keeps as the smallest figure.
double floor_read_seconds(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // As with the insert, the open is left out of the timing.
    const auto start = Clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT body FROM blobs ORDER BY id", -1, &select, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW)
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
    sqlite3_finalize(select);
    const double elapsed = seconds_since(start);
    sqlite3_close(db);
    return bytes > 0 ? elapsed : -1;
}

// Owns a headless shell with a dispatcher over the full command registry, so calls go the same way
// a page's commands go. runtime_ is declared first, so it is built before shell_ and app_, which
// take it; the destructor stops the shell before shutting the runtime down.
class Backend {
  public:
    explicit Backend(const std::filesystem::path& data)
        : shell_({data / kAppIdentifier, data / kAppIdentifier / "logs"}, {}), app_(shell_, runtime_) {
        shell_.install_command_handler(std::make_shared<Dispatcher>(app_, build_command_registry()));
        (void)shell_.start();
    }
    ~Backend() {
        shell_.stop();
        runtime_.shutdown();
    }

    // Blocks until the reply callback fulfils the promise, with no timeout; the callback holds
    // answer by reference, which stays alive because this function waits for it.
    shell::Reply::Answer call(std::string command, Json arguments) {
        std::promise<shell::Reply::Answer> answer;
        auto future = answer.get_future();
        shell_.invoke(std::move(command), std::move(arguments), "main",
                      [&answer](shell::Reply::Answer value) { answer.set_value(std::move(value)); });
        future.wait();
        return future.get();
    }

  private:
    Runtime runtime_;
    shell::HeadlessShell shell_;
    App app_;
};

// Keeps the fastest of runs; the 1e9 start is replaced by the first result, and zero runs return
// 1e9.
template <class Work>
double best_of(int runs, Work work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, work());
    return best;
}

}  // namespace

int main() {
    // The folder carries the process id, and XDG_DATA_HOME is set for the whole process so the
    // Backend, process_environment and open_database all find it.
    const auto data =
        std::filesystem::temp_directory_path() / ("pelliquart-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const EnvironmentLookup environment = process_environment;

    // 100 × 2,000 gives 200,000 events in all.
    const AppStateRecord state = make_state(100, 2000);
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    // One event text per macro, the same bytes the floor inserts; bytes is their total.
    for (const auto& macro : state.macros) {
        texts.push_back(write_macro_events_json(*macro.raw_events));
        bytes += texts.back().size();
    }
    // The argument is built once, outside every timing.
    const Json argument = Json{{"state", to_json_value(state)}};
    // A call that fails fails the benchmark, after its figures.
    std::string failed;
    std::printf("state: 100 macros x 2,000 events, %.1f MB of event text\n", bytes / 1e6);

    {
        Backend backend(data);
        const double save = best_of(3, [&] {
            // The bridge hands the parsed argument over by moving it; copying 48 MB of it is no part of a
            // save.
            Json handed_over = argument;
            // The clock starts after the copy, so only the move and the command are timed.
            const auto start = Clock::now();
            auto answer = backend.call("save_app_state", std::move(handed_over));
            // failed holds only the latest failure, which is printed once the figures are out.
            if (!answer) failed = "save failed: " + answer.error();
            return seconds_since(start);
        });
        // A load and a raw read each take a few hundredths of a second, where one late page fault shows: each
        // is the best of five.
        std::size_t answer_bytes = 0;
        const double load = best_of(5, [&] {
            const auto start = Clock::now();
            auto answer = backend.call("load_app_state", Json::object());
            if (!answer) failed = "load failed: " + answer.error();
            // The size reported is the last run's answer.
            answer_bytes = answer ? answer->size() : 0;
            return seconds_since(start);
        });
        const auto floor_path = data / "floor.db";
        // The save runs first, so the read finds the table filled with the same texts.
        const double floor_save = best_of(3, [&] { return floor_seconds(floor_path, texts); });
        const double floor_load = best_of(5, [&] { return floor_read_seconds(floor_path); });
        // The store function called directly, without the dispatcher or the argument reading.
        const double store_only = best_of(3, [&] {
            const auto start = Clock::now();
            (void)store_app_state(environment, state, {});
            return seconds_since(start);
        });
        // Query plus serialising the loaded state, for comparison with the load's text-producing
        // query below.
        const double query_only = best_of(3, [&] {
            const auto start = Clock::now();
            auto loaded = query_app_state(environment, {});
            if (loaded) (void)write_app_state_json(*loaded);
            return seconds_since(start);
        });
        const double answer_only = best_of(3, [&] {
            const auto start = Clock::now();
            (void)query_app_state_json(environment, {});
            return seconds_since(start);
        });
        std::printf(
            "store_app_state alone: %.3f s   query_app_state and writing the answer alone: %.3f s   the "
            "load's answer text alone: %.3f s\n",
            store_only, query_only, answer_only);
        std::printf(
            "save_app_state (dispatcher, argument reading included): %.3f s   floor insert: %.3f s   ratio "
            "%.2f\n",
            save, floor_save, save / floor_save);
        std::printf(
            "load_app_state (dispatcher, %.1f MB answer):           %.3f s   floor read:   %.3f s   ratio "
            "%.2f\n",
            answer_bytes / 1e6, load, floor_load, load / floor_load);
        // The window is frozen while the bridge reads a save's message on the main thread, before the command
        // runs: the whole read, and its duplicate-key check alone.
        const std::string message = R"({"cmd":"save_app_state","args":)" + argument.dump() + "}";
        // The whole save message as the bridge reads it, the same JSON the dispatcher call
        // received as an object.
        const double message_read = best_of(3, [&] {
            const auto start = Clock::now();
            auto read = shell::parse_bridge_message(message);
            if (!read) failed = "message refused: " + read.error();
            return seconds_since(start);
        });
        // The duplicate-key scan alone on the same text, to show its share of the read.
        const double duplicate_check = best_of(3, [&] {
            const auto start = Clock::now();
            (void)find_duplicate_key(message);
            return seconds_since(start);
        });
        std::printf(
            "save message read by the bridge (%.1f MB): %.3f s, of which the duplicate-key check %.3f s\n",
            message.size() / 1e6, message_read, duplicate_check);
        std::printf(
            "row: load_app_state, 100 macros x 2,000 events (%.0f MB) vs reading the same rows raw | %.3f s, "
            "%.1fx the raw read (%.3f s) | goal <= 3x\n",
            bytes / 1e6, load, load / floor_load, floor_load);
        std::printf(
            "row: save_app_state, same state, vs inserting the same rows raw | %.3f s, %.1fx the raw insert "
            "(%.3f s) | goal <= 2x\n",
            save, save / floor_save, floor_save);
    }

    {
        auto connection = open_database(environment);
        if (!connection) return 1;
        (void)connection->execute_batch("DELETE FROM run_history; BEGIN");
        auto insert =
            connection->prepare("INSERT INTO run_history VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, NULL)");
        for (int i = 0; i < 100000; ++i) {
            insert->reset();
            (void)insert->bind_text(1, "run-" + std::to_string(i));
            // Each row's time text varies over 20 day and 50 second values and is bound to both
            // time columns.
            const std::string time =
                "2024-01-" + std::to_string(10 + i % 20) + "T10:00:" + std::to_string(10 + i % 50) + "+00:00";
            (void)insert->bind_text(2, time);
            (void)insert->bind_text(3, time);
            (void)insert->bind_int64(4, i % 600);
            (void)insert->bind_int64(5, i % 7);
            (void)insert->bind_text(6, i % 3 == 0 ? "stopped" : "completed");
            (void)insert->execute();
        }
        (void)connection->execute_batch("COMMIT");
    }
    // Each of these calls opens its own connection, which the printed figures include.
    const double stats = best_of(5, [&] {
        const auto start = Clock::now();
        (void)query_run_stats(environment, system_now);
        return seconds_since(start);
    });
    const double history_all = best_of(3, [&] {
        const auto start = Clock::now();
        (void)query_run_history(environment, -1);
        return seconds_since(start);
    });
    const double history_50 = best_of(5, [&] {
        const auto start = Clock::now();
        (void)query_run_history(environment, 50);
        return seconds_since(start);
    });
    std::printf(
        "100,000 run-history rows (functions, open included): get_run_stats %.1f ms, "
        "get_run_history limit 50 %.1f ms, limit -1 %.1f ms\n",
        stats * 1e3, history_50 * 1e3, history_all * 1e3);

    // The folder is removed before a failure is reported, so a failed run still cleans up.
    std::filesystem::remove_all(data);
    if (!failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        return 1;
    }
    return 0;
}
