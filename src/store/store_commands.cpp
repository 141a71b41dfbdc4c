/*
 * Connects named page commands to the store's blocking database, settings and recovery-file
 * functions. Most commands are coroutines: each one logs, may check its arguments, and hands a
 * closure to the runtime's blocking pool through run_blocking. The result comes back in two
 * levels, the join and then the closure's own expected, and is folded into one Answer that carries
 * a string on failure. The preferences and recovery commands return a plain Answer and do their
 * file work directly on the worker that calls them. Every store call is given the same environment
 * lookup, store log sink and wall clock, each reached through a function-local static or a
 * function. register_store_commands ties each handler to its name and argument keys, and
 * unsaved_recording creates, on first use, the one UnsavedRecording that the recovery commands and
 * the put-aside helpers share.
 */
#include "store/store_commands.h"

#include <fmt/format.h>

#include "log/log.h"
#include "log/log_line.h"
#include "model/app_state.h"
#include "model/debug_text.h"
#include "model/json_write.h"
#include "model/preferences.h"
#include "model/run_history_records.h"
#include "model/scheduled_run.h"
#include "platform/platform.h"
#include "store/app_state_store.h"
#include "store/data_directory.h"
#include "store/database.h"
#include "store/macro_shortcuts.h"
#include "store/preferences_file.h"
#include "store/recovery_files.h"
#include "store/run_history.h"
#include "store/scheduled_runs.h"
#include "store/settings.h"
#include "store/unsaved_recording.h"

namespace pelliquart {
namespace {

using logging::bounded_log_text;

// The data directory follows the same XDG rules as the window shell's, read from the process environment.
const EnvironmentLookup& environment() {
    // Built once from process_environment on first call, since function-local statics are
    // initialized exactly once even across threads, and returned by reference so every store call
    // gets the same object.
    static const EnvironmentLookup lookup = process_environment;
    return lookup;
}

// The store's own lines go to the application's log under the back end's target.
const StoreLog& store_lines() {
    // A captureless lambda stored once. Error, Warn and Info map to the matching logger levels,
    // and any other StoreLogLevel value falls through to Debug.
    static const StoreLog sink = [](StoreLogLevel level, std::string_view message) {
        const logging::LogLevel mapped = level == StoreLogLevel::Error  ? logging::LogLevel::Error
                                         : level == StoreLogLevel::Warn ? logging::LogLevel::Warn
                                         : level == StoreLogLevel::Info ? logging::LogLevel::Info
                                                                        : logging::LogLevel::Debug;
        // The message is passed as an argument to a fixed "{}" format rather than used as the
        // format itself, so braces in store text are never parsed as format fields.
        logging::write(mapped, lib_target, "{}", logging::escape_log_text(message));
    };
    return sink;
}

// The store functions take the clock as an argument, and every command here passes system_now
// through this one point.
WallClock wall_clock() {
    return system_now;
}

// The type every command hands back: a value, or a message string for the page.
template <class T>
using Answer = std::expected<T, std::string>;

// Blocking work borrows the command's own values: the command's frame waits for it and so outlives it.

// Application state --------------------------------------------------------------------------------------

asio::awaitable<Answer<void>> save_app_state(const CommandContext& context, AppStateToStore state) {
    logging::info(lib_target, "💾 Saving app state: {} macros, {}", state.record.macros.size(),
                  describe_window(state.record.window));
    auto work = [&] { return store_app_state(environment(), state, store_lines()); };
    // run_blocking answers in two levels. The outer expected fails when the blocking task could
    // not be joined, and the inner one is store_app_state's own result.
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    // A join failure gets a fixed prefix in the answer. A store failure, handled next, is passed
    // back unchanged, and only its logged copy is bounded.
    if (!joined) {
        logging::error(lib_target, "❌ Failed to save app state: {}", joined.error());
        co_return std::unexpected("Failed to save app state: " + joined.error());
    }
    if (!*joined) {
        logging::error(lib_target, "❌ Database save operation failed: {}", bounded_log_text(joined->error()));
        co_return std::unexpected(std::move(joined->error()));
    }
    logging::info(lib_target, "✅ Successfully saved app state to database");
    co_return Answer<void>{};
}

asio::awaitable<Answer<JsonText>> load_app_state(const CommandContext& context) {
    logging::info(lib_target, "🔄 Loading app state from database...");
    // This closure captures the runtime's blocking pool handle by value, because
    // query_app_state_json takes it as an argument. It borrows nothing from the frame.
    auto work = [pool = context.app.runtime().blocking()] {
        return query_app_state_json(environment(), store_lines(), pool);
    };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    if (!joined) {
        logging::error(lib_target, "❌ Failed to load app state: {}", joined.error());
        co_return std::unexpected("Failed to load app state: " + joined.error());
    }
    if (!*joined) {
        logging::error(lib_target, "❌ Database returned error: {}", bounded_log_text(joined->error()));
        co_return std::unexpected(std::move(joined->error()));
    }
    // A reference into the joined result, so that json can be moved out without a copy after the
    // log line has read macro_count and window.
    AppStateText& state = **joined;
    logging::info(lib_target, "✅ Successfully loaded app state: {} macros, {}", state.macro_count,
                  describe_window(state.window));
    co_return JsonText{std::move(state.json)};
}

// Run history --------------------------------------------------------------------------------------------

// The common tail of the run-history commands: a failed join, a failed closure, or the value.
template <class T>
Answer<T> settle(JoinResult<Answer<T>> joined, std::string_view join_log, std::string_view join_answer,
                 std::string_view failure_log) {
    // Example: a join error "X" with join_answer "Failed to join create run entry task: " is
    // logged as join_log followed by "X", and answered as "Failed to join create run entry task:
    // X".
    if (!joined) {
        logging::error(lib_target, "{}{}", join_log, joined.error());
        return std::unexpected(std::string(join_answer) + joined.error());
    }
    // A closure failure is only logged here. The caller receives the store's message as it is,
    // without the failure_log prefix.
    if (!*joined) logging::error(lib_target, "{}{}", failure_log, bounded_log_text(joined->error()));
    // Moves out the inner expected, value or error; its type is already Answer<T>.
    return std::move(*joined);
}

asio::awaitable<Answer<void>> create_run_entry(const CommandContext& context, std::string id,
                                               std::int32_t macro_count) {
    // The id is checked before any logging or database work. The refusal is fixed text, so a
    // malformed id is echoed neither into the log nor into the answer.
    if (!is_valid_run_id(id)) co_return std::unexpected(std::string("Invalid run ID format"));
    // The id is logged unbounded only because it has already passed is_valid_run_id.
    logging::info(lib_target, "📊 Creating run history entry: id={}, macro_count={}", id, macro_count);
    // wall_clock() is called inside the closure, so the time recorded is the moment the blocking
    // worker runs the insert, not the moment the command arrived.
    auto work = [&] { return insert_run_entry(environment(), id, macro_count, wall_clock()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Create run entry task join error: ",
                         "Failed to join create run entry task: ", "❌ Failed to create run entry: ");
    if (result) logging::info(lib_target, "✅ Run history entry created successfully");
    co_return result;
}

asio::awaitable<Answer<void>> complete_run_entry(const CommandContext& context, std::string id,
                                                 std::string status, std::optional<std::string> error_message,
                                                 std::optional<NotPlayedCounts> not_played) {
    // Here id and status are logged before any check, so both are bounded.
    logging::info(lib_target, "📊 Completing run history entry: id={}, status={}", bounded_log_text(id),
                  bounded_log_text(status));
    // Only statuses that is_finished_run_status accepts go on to the store. The echoed status is
    // cut by bounded_text, so a long value cannot swell the answer.
    if (!is_finished_run_status(status))
        co_return std::unexpected("Invalid status: " + logging::bounded_text(status));
    auto work = [&] {
        // A missing not_played becomes a default NotPlayedCounts, so finish_run_entry always
        // receives counts.
        return finish_run_entry(environment(), id, status, error_message,
                                not_played.value_or(NotPlayedCounts{}), wall_clock(), store_lines());
    };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Complete run entry task join error: ",
                         "Failed to join complete run entry task: ", "❌ Failed to complete run entry: ");
    if (result) logging::info(lib_target, "✅ Run history entry completed successfully");
    co_return result;
}

asio::awaitable<Answer<std::vector<RunHistoryEntry>>> get_run_history(const CommandContext& context,
                                                                      std::int32_t limit) {
    logging::debug(lib_target, "📊 Loading run history with limit={}", limit);
    // limit is passed through unchecked; any range rule for it lives in query_run_history.
    auto work = [&] { return query_run_history(environment(), limit); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Get run history task join error: ",
                         "Failed to join get run history task: ", "❌ Failed to load run history: ");
    // size() is read only on success, when result holds the vector.
    if (result) logging::debug(lib_target, "✅ Loaded {} run history entries", result->size());
    co_return result;
}

asio::awaitable<Answer<RunStats>> get_run_stats(const CommandContext& context) {
    logging::debug(lib_target, "📊 Loading run stats");
    // Closures that need no command argument capture nothing: the environment and the clock are
    // reached through the helpers above.
    auto work = [] { return query_run_stats(environment(), wall_clock()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Get run stats task join error: ",
                         "Failed to join get run stats task: ", "❌ Failed to load run stats: ");
    if (result) {
        logging::debug(lib_target, "✅ Run stats: total={}, today={}, saved={}min", result->total_runs,
                       result->runs_today, result->time_saved_minutes);
    }
    co_return result;
}

asio::awaitable<Answer<void>> clear_run_history(const CommandContext& context) {
    logging::info(lib_target, "🗑️ Clearing run history");
    // What gets deleted is decided entirely by delete_finished_runs; this command adds no filter
    // of its own.
    auto work = [] { return delete_finished_runs(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Clear run history task join error: ",
                         "Failed to join clear run history task: ", "❌ Failed to clear run history: ");
    if (result) logging::info(lib_target, "✅ Run history cleared successfully");
    co_return result;
}

// Scheduled runs: failures are answered, not logged ----------------------------------------------------

template <class T>
Answer<T> task_join(JoinResult<Answer<T>> joined) {
    // Unlike settle, this helper writes nothing to the log. A join failure is prefixed with "Task
    // join error: ", and a closure error is passed on unchanged.
    if (!joined) return std::unexpected("Task join error: " + joined.error());
    return std::move(*joined);
}

asio::awaitable<Answer<JsonText>> load_scheduled_runs(const CommandContext& context) {
    logging::info(lib_target, "Loading scheduled runs from database");
    auto work = [] { return query_scheduled_runs(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    // A join failure and a query failure both end here with the same unexpected shape.
    auto runs = task_join(std::move(joined));
    if (!runs) co_return std::unexpected(std::move(runs.error()));
    // The rows are turned into JSON on the coroutine's side after the join, not on the blocking
    // worker.
    co_return JsonText{write_scheduled_runs_json(*runs)};
}

asio::awaitable<Answer<ScheduledRunRecord>> save_scheduled_run(const CommandContext& context,
                                                               ScheduledRunRecord run) {
    logging::info(lib_target, "Saving scheduled run: {}", bounded_log_text(run.title));
    // check_scheduled_run returns an optional refusal. If one is present it becomes the answer and
    // no database work starts; an empty optional means the run is accepted.
    if (auto refused = check_scheduled_run(run)) co_return std::unexpected(std::move(*refused));
    auto work = [&] { return upsert_scheduled_run(environment(), run); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    // The answer is whatever record upsert_scheduled_run returns, not the run as it was sent in.
    co_return task_join(std::move(joined));
}

asio::awaitable<Answer<bool>> delete_scheduled_run(const CommandContext& context, std::string id) {
    logging::info(lib_target, "Deleting scheduled run: {}", bounded_log_text(id));
    auto work = [&] { return delete_scheduled_run_row(environment(), id); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    // The bool comes from delete_scheduled_run_row unchanged; its meaning is set there.
    co_return task_join(std::move(joined));
}

// Shortcuts ----------------------------------------------------------------------------------------------

asio::awaitable<Answer<void>> set_macro_shortcut(const CommandContext& context, std::string macro_id,
                                                 std::optional<std::string> shortcut) {
    logging::info(lib_target, "⌨️ Setting shortcut for macro {}: {}", bounded_log_text(macro_id),
                  bounded_log_text(debug_optional(shortcut)));
    // The shortcut is checked before the blocking hop, so a refused shortcut never reaches
    // update_macro_shortcut.
    if (auto refused = check_shortcut(shortcut)) co_return std::unexpected(std::move(*refused));
    auto work = [&] { return update_macro_shortcut(environment(), macro_id, shortcut); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Set macro shortcut task join error: ",
                         "Failed to join set macro shortcut task: ", "❌ Failed to set macro shortcut: ");
    if (result) logging::info(lib_target, "✅ Macro shortcut updated successfully");
    co_return result;
}

asio::awaitable<Answer<bool>> is_shortcut_available(const CommandContext& context, std::string shortcut,
                                                    std::optional<std::string> exclude_macro_id) {
    logging::debug(lib_target, "⌨️ Checking shortcut availability: {}", bounded_log_text(shortcut));
    auto work = [&] { return query_shortcut_available(environment(), shortcut, exclude_macro_id); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(
        std::move(joined), "❌ Check shortcut availability task join error: ",
        "Failed to join check shortcut availability task: ", "❌ Failed to check shortcut availability: ");
    if (result) {
        logging::debug(lib_target, "✅ Shortcut {} is {}", bounded_log_text(shortcut),
                       *result ? "available" : "taken");
    }
    co_return result;
}

asio::awaitable<Answer<std::optional<MacroRecord>>> get_macro_by_shortcut(const CommandContext& context,
                                                                          std::string shortcut) {
    logging::debug(lib_target, "⌨️ Looking up macro by shortcut: {}", bounded_log_text(shortcut));
    auto work = [&] { return query_macro_by_shortcut(environment(), shortcut); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result =
        settle(std::move(joined), "❌ Get macro by shortcut task join error: ",
               "Failed to join get macro by shortcut task: ", "❌ Failed to get macro by shortcut: ");
    if (result) {
        // An empty optional is a successful lookup that found no macro. It is logged at debug
        // level, not as an error.
        logging::debug(lib_target, "{}",
                       *result ? "✅ Found macro with shortcut" : "ℹ️ No macro found with shortcut");
    }
    co_return result;
}

// Settings and reset -------------------------------------------------------------------------------------

asio::awaitable<Answer<bool>> get_first_launch_completed(const CommandContext& context) {
    logging::debug(lib_target, "Checking first launch completed flag...");
    auto work = [] { return read_first_launch_completed(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "First launch check task join error: ",
                         "Failed to join first launch check task: ", "Failed to check first launch status: ");
    // Reached only on success, so *result is the stored flag and not a failure.
    if (result) logging::debug(lib_target, "First launch completed: {}", *result);
    co_return result;
}

asio::awaitable<Answer<void>> set_first_launch_completed(const CommandContext& context, bool completed) {
    logging::info(lib_target, "Setting first launch completed to: {}", completed);
    auto work = [&] { return write_first_launch_completed(environment(), completed); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "First launch save task join error: ",
                         "Failed to join first launch save task: ", "Failed to save first launch status: ");
    if (result) logging::info(lib_target, "First launch completed flag saved");
    co_return result;
}

asio::awaitable<Answer<std::optional<std::string>>> get_last_modal_shown_date(const CommandContext& context) {
    logging::debug(lib_target, "🔄 Loading last modal shown date...");
    auto work = [] { return read_last_modal_shown_date(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result =
        settle(std::move(joined), "❌ Last modal shown date task join error: ",
               "Failed to join last modal shown date task: ", "❌ Failed to load last modal shown date: ");
    if (result) {
        // An absent date is a successful answer holding an empty optional, distinct from a read
        // failure.
        logging::debug(lib_target, "{}",
                       *result ? "✅ Last modal shown date loaded" : "ℹ️ No last modal shown date found");
    }
    co_return result;
}

asio::awaitable<Answer<void>> set_last_modal_shown_date(const CommandContext& context, std::string date) {
    logging::debug(lib_target, "💾 Saving last modal shown date: {}", bounded_log_text(date));
    // The date string is stored as given; nothing here checks its format.
    auto work = [&] { return write_last_modal_shown_date(environment(), date); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(
        std::move(joined), "❌ Last modal shown date save task join error: ",
        "Failed to join last modal shown date save task: ", "❌ Failed to save last modal shown date: ");
    if (result) logging::debug(lib_target, "✅ Last modal shown date saved");
    co_return result;
}

asio::awaitable<Answer<std::optional<std::string>>> get_last_update_check(const CommandContext& context) {
    logging::debug(lib_target, "🔄 Loading last update check timestamp...");
    auto work = [] { return read_last_update_check(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result = settle(std::move(joined), "❌ Last update check task join error: ",
                         "Failed to join last update check task: ", "❌ Failed to load last update check: ");
    if (result) {
        logging::debug(
            lib_target, "{}",
            *result ? "✅ Last update check timestamp loaded" : "ℹ️ No last update check timestamp found");
    }
    co_return result;
}

asio::awaitable<Answer<void>> set_last_update_check(const CommandContext& context, std::string timestamp) {
    logging::debug(lib_target, "💾 Saving last update check timestamp: {}", bounded_log_text(timestamp));
    // The timestamp is stored as given, like the modal date; no format check happens on this side.
    auto work = [&] { return write_last_update_check(environment(), timestamp); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    auto result =
        settle(std::move(joined), "❌ Last update check save task join error: ",
               "Failed to join last update check save task: ", "❌ Failed to save last update check: ");
    if (result) logging::debug(lib_target, "✅ Last update check timestamp saved");
    co_return result;
}

asio::awaitable<Answer<void>> reset_to_defaults(const CommandContext& context) {
    logging::info(lib_target, "🔄 Resetting app to defaults...");
    auto work = [] { return wipe_store(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    // The same two-level handling as settle, written out, with the join answer "Failed to join
    // reset task: ".
    if (!joined) {
        logging::error(lib_target, "❌ Reset to defaults task join error: {}", joined.error());
        co_return std::unexpected("Failed to join reset task: " + joined.error());
    }
    if (!*joined) {
        logging::error(lib_target, "❌ Failed to reset to defaults: {}", bounded_log_text(joined->error()));
        co_return std::unexpected(std::move(joined->error()));
    }
    logging::info(lib_target, "✅ App reset to defaults successfully");
    co_return Answer<void>{};
}

// Preferences and recovery files: file work on the worker itself -----------------------------------------

Answer<AppPreferences> load_preferences(const CommandContext&) {
    // The file work runs synchronously on the calling worker with no run_blocking hop; the context
    // parameter is unused.
    return load_preferences_file(environment(), store_lines());
}

Answer<void> save_preferences(const CommandContext&, AppPreferences preferences) {
    return save_preferences_file(environment(), preferences, store_lines());
}

Answer<void> save_emergency(const CommandContext&, std::string filename, Json data) {
    return save_emergency_data(environment(), filename, data, store_lines());
}

Answer<Json> load_emergency(const CommandContext&, std::string filename) {
    return load_emergency_data(environment(), filename, store_lines());
}

Answer<std::uint32_t> cleanup_recovery(const CommandContext&) {
    // The count returned by cleanup_old_recovery_files is passed back unchanged.
    return cleanup_old_recovery_files(environment(), wall_clock(), store_lines());
}

// Held and written at once: a kill after this answer loses nothing of it.
Answer<void> keep_unsaved_recording(const CommandContext& context, Json draft) {
    // The app-wide holder, created and registered on its first use.
    auto& recording = unsaved_recording(context.app);
    // The draft is held in memory before the write. If the write then fails, the new draft stays
    // held and the page receives the error.
    recording.keep(std::move(draft));
    auto written = write_unsaved_recording(environment(), recording, wall_clock(), store_lines());
    // On success write_unsaved_recording answers a bool, as put_aside_unsaved_recording_changes
    // shows. This command drops it and answers only success.
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

// A few fields of the held record changed (a name typed): journaled as such, at the cost of the change.
Answer<void> amend_unsaved_recording(const CommandContext& context, Json changes) {
    auto& recording = unsaved_recording(context.app);
    // Changes that amend rejects stop here, before any write, so the journal is not touched.
    if (auto amended = recording.amend(changes); !amended) return std::unexpected(std::move(amended.error()));
    auto written = write_unsaved_recording(environment(), recording, wall_clock(), store_lines());
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

// {"record": the steps in the draft's place to offer, or null; "setAside": [{"file", "record"}] the drafts
// set aside, offered after it, the latest first; "unreadable": where each file that could not be read now
// lies}.
Answer<Json> take_unsaved(const CommandContext& context) {
    auto taken =
        take_unsaved_recording(environment(), unsaved_recording(context.app), wall_clock(), store_lines());
    if (!taken) return std::unexpected(std::move(taken.error()));
    Json answer = Json::object();
    answer["record"] = std::move(taken->record);
    Json set_aside = Json::array();
    for (auto& draft : taken->set_aside)
        set_aside.push_back(Json{{"file", std::move(draft.file)}, {"record", std::move(draft.record)}});
    answer["setAside"] = std::move(set_aside);
    Json unreadable = Json::array();
    // The held draft's unreadable path, if there is one, comes first, followed by the unreadable
    // set-aside files, all given as path strings.
    if (taken->unreadable) unreadable.push_back(taken->unreadable->string());
    for (const auto& path : taken->unreadable_set_aside)
        unreadable.push_back(path.string());
    answer["unreadable"] = std::move(unreadable);
    return answer;
}

// The restored steps, as the offer showed them.
Answer<Json> restore_set_aside(const CommandContext& context, std::string file) {
    // The restored steps come straight from restore_set_aside_recording, which also receives the
    // shared holder.
    return restore_set_aside_recording(environment(), unsaved_recording(context.app), file, wall_clock(),
                                       store_lines());
}

Answer<void> discard_set_aside(const CommandContext& context, std::string file) {
    // Discarding takes no clock, unlike restoring; the file name is resolved inside the store
    // function.
    return discard_set_aside_recording(environment(), unsaved_recording(context.app), file, store_lines());
}

// Shows a file of the recovery folder (one that could not be read, say) in the desktop's file manager, by its
// name there: the page names a file, never a place, so nothing outside that folder is ever shown.
asio::awaitable<Answer<void>> reveal_recovery_file(const CommandContext& context, std::string file,
                                                   std::shared_ptr<platform::Platform> platform) {
    // recovery_item_to_show turns the file name into a path. If that fails, the command stops
    // before any platform call.
    auto shown = recovery_item_to_show(environment(), file);
    if (!shown) co_return std::unexpected("Failed to show the recovery folder: " + shown.error());
    // Asking the file manager over the session bus may wait for the bus to start it: not on a worker, and
    // quitting does not wait for it.
    // A named work object moved in: g++ 12 destroys a temporary closure in a co_await expression twice.
    auto work = [platform, path = shown->string()] { return platform->reveal_in_file_manager(path); };
    auto revealed = co_await context.app.runtime().run_on_own_thread(std::move(work), AtExit::Abandon);
    // The outer failure means no result came back from the thread, and the inner failure is the
    // platform's own error. Both get the same prefix.
    if (!revealed) co_return std::unexpected("Failed to show the recovery folder: " + revealed.error());
    if (!*revealed) co_return std::unexpected("Failed to show the recovery folder: " + revealed->error());
    co_return Answer<void>{};
}

}  // namespace

// Each entry ties a command name to its handler and, in order, to the named argument keys that
// fill the handler's parameters after the context.
void register_store_commands(CommandRegistry& registry) {
    registry.add_task("save_emergency_data", save_emergency, arg<std::string>("filename"), arg<Json>("data"));
    registry.add_task("load_emergency_data", load_emergency, arg<std::string>("filename"));
    registry.add_task("cleanup_old_recovery_files", cleanup_recovery);
    registry.add_task("keep_unsaved_recording", keep_unsaved_recording, arg<Json>("draft"));
    registry.add_task("amend_unsaved_recording", amend_unsaved_recording, arg<Json>("changes"));
    registry.add_task("take_unsaved_recording", take_unsaved);
    registry.add_task("restore_set_aside_recording", restore_set_aside, arg<std::string>("file"));
    registry.add_task("discard_set_aside_recording", discard_set_aside, arg<std::string>("file"));
    // The platform parameter is filled through state<platform::Platform> rather than arg<...>,
    // matching the shared_ptr the handler takes.
    registry.add_task("reveal_recovery_file", reveal_recovery_file, arg<std::string>("file"),
                      state<platform::Platform>("platform"));
    registry.add_task("load_app_state", load_app_state);
    // Saves replace the whole state: a later call must never be overtaken by an earlier one still running.
    registry.add_task_in_arrival_order("save_app_state", save_app_state,
                                       pooled_arg<AppStateToStore>("state", read_app_state_to_store));
    registry.add_task("get_last_modal_shown_date", get_last_modal_shown_date);
    registry.add_task("set_last_modal_shown_date", set_last_modal_shown_date, arg<std::string>("date"));
    // The update check's setting: one more single-key row, served like the others.
    registry.add_task("get_last_update_check", get_last_update_check);
    registry.add_task("set_last_update_check", set_last_update_check, arg<std::string>("timestamp"));
    registry.add_task("load_preferences", load_preferences);
    registry.add_task("save_preferences", save_preferences, arg<AppPreferences>("preferences"));
    registry.add_task("set_macro_shortcut", set_macro_shortcut, arg<std::string>("macroId"),
                      arg<std::optional<std::string>>("shortcut"));
    registry.add_task("get_macro_by_shortcut", get_macro_by_shortcut, arg<std::string>("shortcut"));
    registry.add_task("is_shortcut_available", is_shortcut_available, arg<std::string>("shortcut"),
                      arg<std::optional<std::string>>("excludeMacroId"));
    registry.add_task("create_run_entry", create_run_entry, arg<std::string>("id"),
                      arg<std::int32_t>("macroCount"));
    registry.add_task("complete_run_entry", complete_run_entry, arg<std::string>("id"),
                      arg<std::string>("status"), arg<std::optional<std::string>>("errorMessage"),
                      arg<std::optional<NotPlayedCounts>>("notPlayed"));
    registry.add_task("get_run_history", get_run_history, arg<std::int32_t>("limit"));
    registry.add_task("clear_run_history", clear_run_history);
    // reset_to_defaults is registered without arrival ordering, unlike save_app_state.
    registry.add_task("reset_to_defaults", reset_to_defaults);
    registry.add_task("get_run_stats", get_run_stats);
    registry.add_task("load_scheduled_runs", load_scheduled_runs);
    registry.add_task("save_scheduled_run", save_scheduled_run, arg<ScheduledRunRecord>("run"));
    registry.add_task("delete_scheduled_run", delete_scheduled_run, arg<std::string>("id"));
    registry.add_task("get_first_launch_completed", get_first_launch_completed);
    registry.add_task("set_first_launch_completed", set_first_launch_completed, arg<bool>("completed"));
}

UnsavedRecording& unsaved_recording(App& app) {
    // The first registration wins, so two commands that race here share one.
    if (auto held = app.state().get<UnsavedRecording>()) return *held;
    app.state().manage(std::make_shared<UnsavedRecording>());
    // The reference is read back through get rather than from the pointer just made, so a holder
    // that another caller registered first is the one returned.
    return *app.state().get<UnsavedRecording>();
}

std::expected<bool, std::string> put_aside_unsaved_recording(App& app) {
    // Lets code outside the command table put aside the held recording through the same shared
    // holder, environment and clock as the commands.
    return put_aside_unsaved_recording(environment(), unsaved_recording(app), wall_clock(), store_lines());
}

std::expected<bool, std::string> put_aside_unsaved_recording_changes(App& app) {
    // The same write that the keep and amend commands use, here with its bool passed through to
    // the caller.
    return write_unsaved_recording(environment(), unsaved_recording(app), wall_clock(), store_lines());
}

std::expected<void, std::string> open_startup_database(App& app) {
    auto connection = open_database(environment());
    // An open failure ends startup before anything is added to the app state.
    if (!connection) return std::unexpected(std::move(connection.error()));
    // The open connection is moved into a StartupDatabase held in the app state, which then owns
    // it.
    app.state().manage(std::make_shared<StartupDatabase>(std::move(*connection)));
    // Opening the database made the data folder private; the recovery folder, which may hold the pages'
    // unsaved work, is made private at the same start. A failure here surfaces at the first recovery save.
    (void)get_recovery_dir(environment());
    return {};
}

}  // namespace pelliquart
