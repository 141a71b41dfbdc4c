#include "tray/tray.h"

#include <memory>

#include "log/log.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"
#include "tray/tray_state.h"

namespace pelliquart::tray {

std::expected<void, std::string> install_tray(App& app, StopRecording stop) {
    app.state().manage(std::make_shared<TrayState>());
    const auto& desktop = app.desktop();
    if (!desktop.tray || !desktop.menu_events)
        return std::unexpected(std::string("the window shell has no tray"));

    auto menu = build_tray_menu(false);
    auto image = load_tray_icon();
    auto created = desktop.tray->create_icon(
        std::string(tray_id), image, menu,
        [&app](const shell::TrayIconEvent& event) { handle_tray_icon_event(app, event); });
    if (!created) return created;
    desktop.menu_events->add_listener([&app, stop = std::move(stop)](const shell::MenuEvent& event) {
        handle_tray_menu_event(app, event, stop);
    });
    return {};
}

shell::ShellResult update_tray_recording_state(App& app, bool recording) {
    auto state = app.state().get<TrayState>();
    if (!state) return std::unexpected(std::string("the tray state is not managed"));
    if (state->recording.exchange(recording) == recording) return {};

    const auto& tray = app.desktop().tray;
    if (!tray || !tray->has_icon(tray_id)) {
        logging::warn(tray_target, "Tray icon not found when updating state");
        return {};
    }
    auto image = recording ? paint_recording_overlay(load_tray_icon()) : load_tray_icon();
    if (auto set = tray->set_icon_image(tray_id, image); !set) return set;
    return tray->set_icon_menu(tray_id, build_tray_menu(recording));
}

void update_tray_after_recording_start(App& app) {
    auto updated = update_tray_recording_state(app, true);
    if (!updated)
        logging::warn(tray_target, "Unable to update tray for recording start: {}", updated.error());
}

void update_tray_after_recording_stop(App& app) {
    auto updated = update_tray_recording_state(app, false);
    if (!updated) logging::warn(tray_target, "Unable to update tray for recording stop: {}", updated.error());
}

void handle_tray_menu_event(App& app, const shell::MenuEvent& event, const StopRecording& stop) {
    if (event.id == open_item_id) return show_main_window_from_tray(app);
    if (event.id == stop_item_id) {
        // The main thread never waits on the recorder.
        app.runtime().spawn(stop_recording_from_tray(app, stop));
        return;
    }
    if (event.id == quit_item_id) {
        if (app.desktop().exit_application) app.desktop().exit_application(0);
        return;
    }
}

void handle_tray_icon_event(App& app, const shell::TrayIconEvent& event) {
    if (event.tray_id != tray_id) return;
    const bool left_release = event.kind == shell::TrayIconEventKind::Click &&
                              event.button == shell::MouseButton::Left &&
                              event.state == shell::ButtonState::Up;
    if (left_release) show_main_window_from_tray(app);
}

void show_main_window_from_tray(App& app) {
    auto& shell = app.shell();
    if (!shell.window("main")) return;
    (void)shell.show_window("main");
    (void)shell.focus_window("main");
}

asio::awaitable<void> stop_recording_from_tray(App& app, StopRecording stop) {
    auto stopped = stop(app);
    if (!stopped) {
        logging::warn(tray_target, "Tray stop recording failed: {}", stopped.error());
        co_return;
    }
    update_tray_after_recording_stop(app);
    auto emitted = app.emit("recording_stopped", *stopped);
    if (!emitted) logging::debug(tray_target, "Failed to emit recording_stopped event: {}", emitted.error());
}

}  // namespace pelliquart::tray
