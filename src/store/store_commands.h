// The store's page commands (application state, run history, scheduled runs, shortcuts, settings, reset,
// preferences, recovery files) and the start-up database connection.
#pragma once

#include <expected>
#include <mutex>
#include <string>

#include "commands/app.h"
#include "commands/command_registry.h"
#include "store/sqlite/connection.h"
#include "store/unsaved_recording.h"

namespace pelliquart {

void register_store_commands(CommandRegistry& registry);

// The connection that set-up opens, creating or migrating the database before the first command. No command
// uses it; it stays open, behind its lock, until the process ends.
struct StartupDatabase {
    explicit StartupDatabase(sqlite::Connection opened) : connection(std::move(opened)) {}
    std::mutex mutex;
    sqlite::Connection connection;
};

// The editor's unsaved recorded steps as the main page last sent them (`keep_unsaved_recording`).
UnsavedRecording& unsaved_recording(App& app);

// For a quit that could not ask the page: writes the held steps as their recovery file, compacted; answers
// whether the file changed.
std::expected<bool, std::string> put_aside_unsaved_recording(App& app);

// While a recording is under way: appends what changed since the last write; answers whether anything did.
std::expected<bool, std::string> put_aside_unsaved_recording_changes(App& app);

// Opens the database with the store's own opening steps and registers the connection as managed state; the
// error is the store's text.
std::expected<void, std::string> open_startup_database(App& app);

}  // namespace pelliquart
