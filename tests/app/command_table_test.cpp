/*
 * Checks the registry from build_command_registry against a fixed table of command names, each
 * paired with how it runs, inline or as a task. Every row is looked up by name: a missing name
 * fails that row, and a present one must carry the row's run mode. The registry's size is then
 * compared with the table's, so a registration outside the table fails too. Adding or removing a
 * command therefore means editing this table and the registry together.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

namespace pelliquart {
namespace {

using Runs = CommandRegistry::Runs;

// The back end's whole command interface, in the dispatcher's order: four short commands on the main thread,
// every other one a task.
struct Row {
    // The key passed to registry.find; the test only reads it, so a string literal is enough.
    const char* name;
    // The run mode the found entry must carry, compared with entry->runs.
    Runs runs;
};
// Each row is looked up on its own, so row order changes nothing here. The final size check
// assumes each name appears once, because a repeated row would be counted twice against the
// registry's size.
constexpr Row command_table[] = {
    {"greet", Runs::Inline},
    {"get_device_name", Runs::Inline},
    {"frontend_log", Runs::Inline},
    {"send_native_notification", Runs::Task},
    {"save_emergency_data", Runs::Task},
    {"load_emergency_data", Runs::Task},
    {"cleanup_old_recovery_files", Runs::Task},
    {"keep_unsaved_recording", Runs::Task},
    {"amend_unsaved_recording", Runs::Task},
    {"take_unsaved_recording", Runs::Task},
    {"restore_set_aside_recording", Runs::Task},
    {"discard_set_aside_recording", Runs::Task},
    {"reveal_recovery_file", Runs::Task},
    {"answer_quit_request", Runs::Task},
    {"ask_before_quit", Runs::Task},
    {"load_app_state", Runs::Task},
    {"save_app_state", Runs::Task},
    {"get_last_update_check", Runs::Task},
    {"set_last_update_check", Runs::Task},
    {"get_last_modal_shown_date", Runs::Task},
    {"set_last_modal_shown_date", Runs::Task},
    {"load_preferences", Runs::Task},
    {"save_preferences", Runs::Task},
    {"log_update_check", Runs::Inline},
    {"check_for_updates", Runs::Task},
    {"toggle_intent_recording", Runs::Task},
    {"get_intent_recording", Runs::Task},
    {"set_macro_shortcut", Runs::Task},
    {"get_macro_by_shortcut", Runs::Task},
    {"is_shortcut_available", Runs::Task},
    {"create_run_entry", Runs::Task},
    {"complete_run_entry", Runs::Task},
    {"get_run_history", Runs::Task},
    {"clear_run_history", Runs::Task},
    {"reset_to_defaults", Runs::Task},
    {"get_run_stats", Runs::Task},
    {"load_scheduled_runs", Runs::Task},
    {"save_scheduled_run", Runs::Task},
    {"delete_scheduled_run", Runs::Task},
    {"automation_start", Runs::Task},
    {"automation_stop", Runs::Task},
    {"automation_status", Runs::Task},
    {"move_mouse", Runs::Task},
    {"left_click", Runs::Task},
    {"start_recording", Runs::Task},
    {"stop_recording", Runs::Task},
    {"play_macro", Runs::Task},
    {"cancel_playback", Runs::Task},
    {"start_run", Runs::Task},
    {"pause_run", Runs::Task},
    {"resume_run", Runs::Task},
    {"stop_run", Runs::Task},
    {"get_run_status", Runs::Task},
    {"check_permissions", Runs::Task},
    {"request_accessibility", Runs::Task},
    {"get_app_diagnostics", Runs::Task},
    {"reveal_running_app_in_finder", Runs::Task},
    {"reset_accessibility_permissions", Runs::Task},
    {"get_automation_status", Runs::Task},
    {"initialize_automation_engine", Runs::Task},
    {"restart_automation_engine", Runs::Task},
    {"show_main_window", Runs::Task},
    {"close_splash_window", Runs::Task},
    {"show_mini_player", Runs::Task},
    {"hide_mini_player", Runs::Task},
    {"set_mini_player_position", Runs::Task},
    {"toggle_mini_player", Runs::Task},
    {"toggle_mini_player_off", Runs::Task},
    {"get_first_launch_completed", Runs::Task},
    {"set_first_launch_completed", Runs::Task},
    {"start_keep_awake", Runs::Task},
    {"stop_keep_awake", Runs::Task},
    {"get_keep_awake_status", Runs::Task},
};

TEST(CommandTable, EveryCommandOfTheInterfaceIsRegisteredAndNothingElse) {
    const auto registry = build_command_registry();
    for (const auto& row : command_table) {
        // Tags every failure in this iteration with the command's name, so a wrong mode or a
        // missing entry names its row.
        SCOPED_TRACE(row.name);
        const auto* entry = registry.find(row.name);
        // A missing name is recorded as a non-fatal failure and the loop goes on, so one run
        // reports every missing command; the continue also keeps a null entry from being
        // dereferenced.
        if (entry == nullptr) {
            ADD_FAILURE() << "not registered";
            continue;
        }
        EXPECT_EQ(entry->runs, row.runs);
    }
    // Every table name was found above, so equal sizes mean the registry holds nothing more. For
    // example, 73 rows against 74 entries reveals one extra command.
    EXPECT_EQ(registry.size(), std::size(command_table)) << "a command outside the interface is registered";
}

}  // namespace
}  // namespace pelliquart
