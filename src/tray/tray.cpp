/*
 * Connects the tray icon to the desktop shell and reacts to its events. install creates the icon
 * with the idle menu, then adds the menu listener. update_recording_state swaps the icon's image
 * and menu when the recording flag changes. Menu clicks show the main window, spawn the stop task
 * or quit, and the stop task runs the configured stop off the main thread before resetting the
 * tray and telling the pages.
 */
#include "tray/tray.h"

#include "log/log.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pelliquart::tray {

std::expected<void, std::string> Tray::install() {
    const auto& desktop = services_.desktop;
    // Both are checked before anything is created, so a shell lacking either leaves no icon
    // behind.
    if (!desktop.tray || !desktop.menu_events)
        return std::unexpected(std::string("the window shell has no tray"));

    auto menu = build_tray_menu(false);
    auto image = load_tray_icon();
    auto created =
        desktop.tray->create_icon(std::string(tray_id), image, menu,
                                  [this](const shell::TrayIconEvent& event) { handle_icon_event(event); });
    // On failure the menu listener is not added, so menu clicks reach no handler.
    if (!created) return created;
    desktop.menu_events->add_listener([this](const shell::MenuEvent& event) { handle_menu_event(event); });
    return {};
}

shell::ShellResult Tray::update_recording_state(bool recording) {
    // exchange makes the test and the store one step, so of two concurrent calls with the same
    // value only one goes on to redraw.
    if (recording_.exchange(recording) == recording) return {};

    const auto& tray = services_.desktop.tray;
    if (!tray || !tray->has_icon(tray_id)) {
        logging::warn(tray_target, "Tray icon not found when updating state");
        return {};
    }
    // The overlay is painted on a freshly loaded icon each time, so leaving the recording state
    // needs no undo.
    auto image = recording ? paint_recording_overlay(load_tray_icon()) : load_tray_icon();
    // The image is set first; if that fails, the menu is not replaced.
    if (auto set = tray->set_icon_image(tray_id, image); !set) return set;
    return tray->set_icon_menu(tray_id, build_tray_menu(recording));
}

void Tray::update_after_recording_start() {
    auto updated = update_recording_state(true);
    if (!updated)
        logging::warn(tray_target, "Unable to update tray for recording start: {}", updated.error());
}

void Tray::update_after_recording_stop() {
    auto updated = update_recording_state(false);
    if (!updated) logging::warn(tray_target, "Unable to update tray for recording stop: {}", updated.error());
}

void Tray::handle_menu_event(const shell::MenuEvent& event) {
    if (event.id == open_item_id) return show_main_window();
    if (event.id == stop_item_id) {
        // The main thread never waits on the recorder.
        services_.runtime.spawn(stop_recording());
        return;
    }
    if (event.id == quit_item_id) {
        // Both hooks are optional; a missing one is skipped.
        if (services_.menu_quits) services_.menu_quits();
        if (services_.desktop.exit_application) services_.desktop.exit_application(0);
        return;
    }
}

void Tray::handle_icon_event(const shell::TrayIconEvent& event) {
    // Events of other icons are ignored.
    if (event.tray_id != tray_id) return;
    // Only the release of a left click shows the window; presses and other buttons do nothing.
    const bool left_release = event.kind == shell::TrayIconEventKind::Click &&
                              event.button == shell::MouseButton::Left &&
                              event.state == shell::ButtonState::Up;
    if (left_release) show_main_window();
}

void Tray::show_main_window() {
    auto& shell = services_.shell;
    if (!shell.window("main")) return;
    // The click has just happened: the time it reaches us stands for it.
    (void)shell.present_window("main", 0);
}

asio::awaitable<void> Tray::stop_recording() {
    // The stop joins the recorder and groups the recording for seconds: on a thread of its own, so that the
    // workers stay free for the commands that arrive meanwhile.
    auto joined = co_await services_.runtime.run_on_own_thread(StopRecording(services_.stop));
    // Folds the thread's failure and the stop's failure into one result.
    auto stopped = joined ? std::move(*joined) : std::unexpected(joined.error());
    if (!stopped) {
        logging::warn(tray_target, "Tray stop recording failed: {}", stopped.error());
        co_return;
    }
    // Reached only on success: after a failed stop the tray keeps its recording look and no event
    // is sent.
    update_after_recording_stop();
    // The event carries the stopped recording's JSON text as the stop answered it.
    auto emitted = services_.shell.emit("recording_stopped", *stopped);
    if (!emitted) logging::debug(tray_target, "Failed to emit recording_stopped event: {}", emitted.error());
}

}  // namespace pelliquart::tray
