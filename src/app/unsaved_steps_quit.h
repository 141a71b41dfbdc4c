// The quit's side of the editor's recorded steps that no save has kept: a quit by the user lets the main page
// ask first ("quit-requested", answered with `answer_quit_request`) while such steps are held or while the
// page has said that an editor is open (`ask_before_quit`), and any quit that goes ahead with such steps
// still held puts them aside as a recovery file for the next start.
#pragma once

#include <functional>
#include <string_view>

#include "commands/app.h"
#include "commands/command_registry.h"

namespace pelliquart {

// The exit for the menu and the tray: `quit` itself when nothing needs asking, else once the page has had its
// say. Either way the input stops first (see quit_request_input_stop.h), and goes on again when the user
// keeps the application. The asking state is registered with the application for `answer_quit_request`.
std::function<void(int status)> quit_asking_first(App& app, std::function<void(int status)> quit);

void register_quit_request_commands(CommandRegistry& registry);

// The page in the window `label` is gone (reloaded, closed): a quit question it was asked closes
// unanswered, the application stays, and the input goes on. Main thread.
void quit_question_page_gone(App& app, std::string_view label);

// At the quit, on the main thread: brings the recovery file up to the held steps, a recording under way with
// them (the file is written whenever they change, so this writes only what has not reached it yet).
void put_aside_unsaved_steps_on_quit(App& app);

}  // namespace pelliquart
