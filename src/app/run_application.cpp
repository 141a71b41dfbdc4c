#include "app/run_application.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/application_parts.h"
#include "app/commands.h"
#include "app/logging_setup.h"
#include "app/quit_deadline.h"
#include "app/quit_request_input_stop.h"
#include "app/quit_signal_input_stop.h"
#include "app/quit_steps.h"
#include "app/recording_draft_writes.h"
#include "app/setup.h"
#include "app/single_copy.h"
#include "app/unsaved_steps_quit.h"
#include "commands/app.h"
#include "commands/dispatcher.h"
#include "config/app_context.h"
#include "log/log.h"
#include "platform/input_stop.h"
#include "platform/unavailable_platform.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "shell/app_dirs.h"
#include "shell/gtk/appindicator_tray.h"
#include "shell/gtk/dbus_notifier.h"
#include "shell/gtk/gtk_menu_bar.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/quit_call_watch.h"
#include "shell/gtk/session_bus_actions.h"
#include "shell/gtk/session_bus_name.h"
#include "shell/gtk/window_icon.h"
#include "store/store_commands.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pelliquart {

namespace {

// How long a quit waits for the saves that the page had sent: a save of a large library takes well under
// a second, so this is reached only when the database itself is stuck.
constexpr std::chrono::seconds quit_save_limit{5};
// From the quit to the end of the process, whatever else is still under way: the user sees the application
// gone within a second.
constexpr std::chrono::milliseconds quit_limit{700};

// How long the session bus may take to connect, or to answer one request; and the running copy to answer
// another launch (its main thread may be in the middle of a long step).
constexpr std::chrono::milliseconds bus_answer_limit{2000};
constexpr std::chrono::milliseconds holder_answer_limit{5000};

// 8 MiB: room for building the configuration's tables without touching the main thread's stack limit.
constexpr std::size_t configuration_stack_size = 0x800000;

struct ConfigurationThread {
    std::expected<AppContext, std::string> result = std::unexpected(std::string("not built"));
};

void* build_configuration(void* data) {
    auto& thread = *static_cast<ConfigurationThread*>(data);
    try {
        thread.result = build_app_context();
    } catch (const std::exception& error) {
        thread.result = std::unexpected(std::string(error.what()));
    } catch (...) {
        thread.result = std::unexpected(std::string("unknown failure"));
    }
    return nullptr;
}

// Builds the configuration on a short-lived thread of its own and waits for it; none when the thread
// cannot be made (the caller has already said why).
std::optional<std::expected<AppContext, std::string>> build_configuration_on_own_thread() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, configuration_stack_size);
    ConfigurationThread thread;
    pthread_t handle;
    const int created = pthread_create(&handle, &attributes, build_configuration, &thread);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("fatal: unable to create thread with 8MiB stack\n", stderr);
        return std::nullopt;
    }
    pthread_join(handle, nullptr);
    return std::move(thread.result);
}

// The menu bar in the main window (its items also reachable through the session bus), the StatusNotifier
// tray and D-Bus notifications, sharing one menu-click channel. Both quits are made known to `quit_calls`.
std::expected<shell::DesktopServices, std::string> gtk_desktop(
    shell::GtkShell& shell, App& app, const AppContext& context, GActionMap* bus_actions,
    const std::shared_ptr<shell::QuitCallWatch>& quit_calls) {
    auto icon_folder = shell::tray_icon_folder(context.identifier);
    if (!icon_folder) return std::unexpected(icon_folder.error());
    auto menu_events = std::make_shared<shell::MenuEvents>();
    // At once from the menus, which run on the main thread: posted, the quit would wait behind every answer
    // already queued for the pages, while a playback or pointer commands go on posting input. Asked from
    // another thread, the input still stops before the quit is posted.
    // The user's quit first lets the main page ask about recorded steps that no save has kept: the input is
    // only held meanwhile, and stops for good once the quit goes ahead, since the user may still keep the
    // application.
    auto exit_application = quit_asking_first(app, [&shell](int status) {
        platform::stop_input_for_quit();
        if (shell.on_main_thread()) return shell.quit(status);
        (void)shell.post_to_main_thread([&shell, status] { shell.quit(status); });
    });
    shell::GtkMenuBarWiring wiring;
    wiring.place = [&shell](GtkWidget* menu_bar, GtkAccelGroup* accelerators) {
        return shell.place_menu_bar("main", menu_bar, accelerators);
    };
    wiring.hide_application = [&shell] {
        for (const auto& window : {"splash", "main", "miniplayer"})
            (void)shell.hide_window(window);
    };
    wiring.exit_application = exit_application;
    wiring.actions = bus_actions;
    const std::weak_ptr<shell::QuitCallWatch> watch = quit_calls;
    wiring.quit_action_added = [watch](GAction* action) {
        if (auto calls = watch.lock()) calls->quit_action_added(action);
    };
    shell::TrayQuitEntry tray_quit{std::string(tray::quit_item_id),
                                   [watch](std::string menu_path, std::int32_t bus_id) {
                                       if (auto calls = watch.lock())
                                           calls->tray_quit_entry(std::move(menu_path), bus_id);
                                   }};
    return shell::DesktopServices{
        menu_events, std::make_shared<shell::GtkMenuBarHost>(menu_events, wiring),
        std::make_shared<shell::AppIndicatorTray>(menu_events, *icon_folder, std::move(tray_quit)),
        std::make_shared<shell::DbusNotifier>(context.product_name), exit_application};
}

// Input, windows and power on the display that GTK opened; without XTEST and RECORD there it reports no
// trust rather than failing.
std::shared_ptr<platform::Platform> open_desktop_platform() {
    auto opened = platform::x11::open_x11_platform();
    if (opened) return std::move(*opened);
    logging::error(lib_target, "Input services unavailable: {}", opened.error());
    return platform::make_unavailable_platform(opened.error());
}

// The applications' accessibility trees; without the accessibility bus, clicks are recorded and played by
// their coordinates alone.
void open_desktop_accessibility(App& app) {
    auto opened = platform::x11::open_atspi_accessibility();
    if (!opened) {
        logging::warn(lib_target, "Accessibility unavailable: {}", opened.error());
        return;
    }
    app.state().manage(std::shared_ptr<platform::Accessibility>(std::move(*opened)));
}

// Whether this launch is the running copy. Its lines go to the console and the log file, which is not cut to
// size here: the running copy may be writing it. Answers the exit status of a launch that ends here.
std::optional<int> settle_single_copy(shell::SessionBusName& bus_name, const shell::AppDirs& dirs) {
    LoggingOptions options;
    options.log_dir = dirs.logs;
    options.log_file_limit = std::numeric_limits<std::uintmax_t>::max();
    auto logger = configure_logging(std::move(options));
    if (logger)
        logging::install_logger(*logger);
    else
        std::fprintf(stderr, "The launch's lines are not logged: %s\n", logger.error().c_str());
    const std::uint32_t user_time = shell::launch_user_time();
    SingleCopyPorts ports;
    ports.request_name = [&bus_name] { return bus_name.request(bus_answer_limit); };
    ports.ask_holder_to_present = [&bus_name, user_time] {
        return bus_name.ask_holder_to_present(user_time, holder_answer_limit);
    };
    ports.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    const StartDecision decision = decide_single_copy(ports);
    logging::install_logger(nullptr);
    switch (decision) {
        case StartDecision::Run:
        case StartDecision::RunUnguarded:
            return std::nullopt;
        case StartDecision::EndPresented:
            shell::launch_complete();
            return 0;
        case StartDecision::EndHolderSilent:
            shell::launch_complete();
            return 1;
    }
    return 1;
}

// Another launch's request for the main window: refused once the quit has begun, so that the launch waits for
// this copy to end and then runs instead of ending with nothing on screen.
bool present_main_window_for_launch(shell::GtkShell& shell, std::uint32_t user_time) {
    if (shell.quit_requested()) {
        logging::info(
            lib_target,
            "Another launch asked for the main window while quitting: it runs once this copy has ended");
        return false;
    }
    logging::info(lib_target, "Another launch asked for the main window: bringing it forward");
    auto presented = shell.present_window(main_window_label, user_time);
    if (!presented)
        logging::warn(lib_target, "The main window was not brought forward: {}", presented.error());
    return presented.has_value();
}

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (flag == argv[i]) return true;
    }
    return false;
}

}  // namespace

int run_application(int argc, char** argv) {
    // A write past the file size limit then fails with its error, told as any failed write is, instead of
    // ending the process with the unsaved steps that it was writing.
    std::signal(SIGXFSZ, SIG_IGN);
    auto built = build_configuration_on_own_thread();
    if (!built) return configuration_failure_status;
    if (!*built) {
        std::fprintf(stderr, "building the application configuration panicked: %s\n", built->error().c_str());
        return configuration_failure_status;
    }
    auto context = std::make_shared<const AppContext>(std::move(**built));

    auto dirs = shell::resolve_app_dirs(context->identifier);
    if (!dirs) {
        std::fprintf(stderr, "error while running the application: %s\n", dirs.error().c_str());
        return 1;
    }
    // GTK keeps its GL: WebKit checks it when the first view appears and prints a warning when it is off,
    // even though the views paint on the CPU whatever GTK offers.
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("error while running the application: cannot open the display\n", stderr);
        return 1;
    }
    // Before any window, data file or draft is touched.
    shell::SessionBusName bus_name(context->identifier);
    if (auto ended = settle_single_copy(bus_name, *dirs)) return *ended;

    shell::set_default_window_icon(tray::load_tray_icon());
    // The pages are dark; the native menu bar above the main page follows them, so its labels stay readable.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    shell::SessionBusActions bus_actions(context->identifier, bus_name.connection());

    shell::GtkShellOptions options;
    options.dirs = *dirs;
    options.automation =
        has_flag(argc, argv, "--automation") ? shell::AutomationMode::On : shell::AutomationMode::Off;
    options.command_line.assign(argv, argv + argc);

    // Ended explicitly, under the quit's deadline: its state's owners join their threads as they go.
    auto parts = std::make_unique<ApplicationParts>(context, std::move(options));
    auto& shell = parts->shell;
    auto& app = parts->app;
    bus_name.serve_present(
        [&shell](std::uint32_t user_time) { return present_main_window_for_launch(shell, user_time); });
    stop_input_inside_quit_signals();
    // The menu's and the tray's quit calls stop the input as they arrive, as the signals do, rather than once
    // the main thread gets to them.
    limit_quit_call_holds(app, std::make_shared<platform::SteadyClock>());
    auto quit_calls = std::make_shared<shell::QuitCallWatch>(shell::action_object_path(context->identifier),
                                                             [&app] { stop_input_for_quit_call(app); });
    auto desktop = gtk_desktop(shell, app, *context, bus_actions.actions(), quit_calls);
    if (!desktop) {
        std::fprintf(stderr, "error while running the application: %s\n", desktop.error().c_str());
        return 1;
    }
    app.set_desktop(std::move(*desktop));

    auto logger = configure_logging({stdout, &shell, dirs->logs});
    if (!logger) {
        std::fprintf(stderr, "error while running the application: %s\n", logger.error().c_str());
        return 1;
    }
    logging::install_logger(*logger);
    app.state().manage(open_desktop_platform());
    open_desktop_accessibility(app);

    const SetupSteps steps = product_setup_steps();
    shell.install_setup_hook([&app, &steps] {
        auto done = setup(app, steps);
        if (done) keep_recording_stops_in_the_draft(app);
        return done;
    });
    auto dispatcher = std::make_shared<Dispatcher>(app, build_command_registry());
    shell.install_command_handler(dispatcher);
    // The unsaved steps' file is written on the main thread at the quit, outside the pools.
    auto& unsaved_steps = unsaved_recording(app);
    QuitDeadline deadline(
        {quit_limit, quit_save_limit},
        [&parts, &dispatcher, &unsaved_steps] {
            return dispatcher->calls_in_arrival_order_unfinished() ||
                   parts->runtime.blocking_work_under_way() > 0 || unsaved_steps.writing();
        },
        [](int status) {
            logging::warn(lib_target, "Quitting without waiting for the work still under way");
            std::fflush(nullptr);
            std::_Exit(status);
        });
    // Input stops the moment the user quits, before the windows go, and the time to the exit starts then.
    shell.install_quit_hook([&app, &deadline](int status) {
        deadline.arm(status);
        stop_input_on_quit(app);
        put_aside_unsaved_steps_on_quit(app);
    });

    // A quit question whose page goes away is answered by nobody.
    shell.install_page_gone_hook([&app](std::string_view label) { quit_question_page_gone(app, label); });

    write_recording_draft_while_recording(app);
    auto status = shell.run();
    // The hooks refer to the application: gone before it is.
    quit_calls.reset();
    bus_name.stop_serving();
    shell.install_page_gone_hook(nullptr);
    const std::size_t abandoned =
        end_after_event_loop(*parts, *dispatcher, std::chrono::steady_clock::now() + quit_save_limit);
    // The pools have stopped: no storage work is left to wait for.
    deadline.storage_ended();
    if (!status) {
        logging::error(lib_target, "{}", status.error());
        std::fprintf(stderr, "error while running the application: %s\n", status.error().c_str());
    }
    const int exit_status = status ? *status : 1;
    if (abandoned > 0) {
        logging::info(lib_target, "Quitting without waiting for {} request(s) still under way", abandoned);
        logging::install_logger(nullptr);
        // Work left behind still uses the libraries it calls and the platform it was handed: the process
        // ends here, before anything it uses is torn down.
        std::fflush(nullptr);
        std::_Exit(exit_status);
    }
    logging::install_logger(nullptr);
    parts.reset();
    deadline.disarm();
    return exit_status;
}

}  // namespace pelliquart
