// The GTK desktop facilities on a real X server and session bus: the application menu bar reached through its
// D-Bus actions and its accelerators, native notifications counted by a running notification daemon, and the
// tray's icon files. The system's own menu and notification code runs on top, as in the application.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>

#include "app/app_menu.h"
#include "commands/dispatcher.h"
#include "notifications/notification_commands.h"
#include "shell/gtk/appindicator_tray.h"
#include "shell/gtk/dbus_notifier.h"
#include "shell/gtk/gtk_menu_bar.h"
#include "shell/gtk/quit_call_watch.h"
#include "shell/gtk/window_icon.h"
#include "shell/headless/headless_shell.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pelliquart {
namespace {

// The bus name the shared application claims on registration; gdbus and the hand-built messages
// below address it.
constexpr const char* application_id = "com.pelliquart.DesktopTest";
// The object path on which the application's actions are called over org.gtk.Actions; the same
// dotted name is written here with slashes.
constexpr const char* application_path = "/com/pelliquart/DesktopTest";
// xdotool finds the window to type into by this title.
constexpr const char* window_title = "Pelliquart menu bar test";
// Bounds for waiting on other processes (the bus, the daemon); reaching one fails the test, it never passes
// it.
constexpr auto process_limit = std::chrono::seconds(20);

// Runs the main loop until `done` holds or the limit passes; answers whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = process_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Wakes the loop now and then so that the deadline is looked at even when nothing else happens.
    const guint ticker = g_timeout_add(
        20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The condition is tested before any iteration, so one that already holds returns without
    // waiting for the loop.
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        // With may_block TRUE, an iteration can wait indefinitely for a source; the 20 ms ticker
        // caps that wait so the deadline is checked.
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    // Removing the ticker keeps it from firing in later loop runs once this wait is over.
    g_source_remove(ticker);
    return held;
}

// Runs a program to its end while the main loop keeps serving the bus; answers its standard output.
std::expected<std::string, std::string> run_program(std::vector<std::string> arguments) {
    // argv points into the strings of `arguments`, which is taken by value and outlives the spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    int out_fd = -1;
    GError* failure = nullptr;
    // DO_NOT_REAP_CHILD leaves the exit status for the child watch below. Only standard output is
    // piped; input and errors are inherited.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, &failure)) {
        std::string message = failure->message;
        g_error_free(failure);
        return std::unexpected(message);
    }
    struct Exit {
        bool done = false;
        int status = 0;
    } exit;
    // The watch fires on the main loop, which pump_until runs, so the bus stays served while the
    // program waits on its own call.
    g_child_watch_add(
        pid,
        +[](GPid child, gint status, gpointer data) {
            auto* e = static_cast<Exit*>(data);
            e->done = true;
            e->status = status;
            g_spawn_close_pid(child);
        },
        &exit);
    // A program that does not end within process_limit fails the call with an error rather than
    // returning output.
    if (!pump_until([&] { return exit.done; })) return std::unexpected(arguments[0] + " did not end in time");
    std::string output;
    char buffer[4096];
    // The pipe is read to its end only after the child has exited, gathering everything it wrote.
    for (ssize_t n; (n = ::read(out_fd, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out_fd);
    GError* status_error = nullptr;
    // An exit by signal or with a nonzero status becomes an error prefixed with the program name,
    // even when output was produced.
    if (!g_spawn_check_wait_status(exit.status, &status_error)) {
        std::string message = status_error->message;
        g_error_free(status_error);
        return std::unexpected(arguments[0] + ": " + message);
    }
    return output;
}

// One application on the bus for the whole process: a name and its object path are exported once.
GtkApplication* test_application = nullptr;

// Runs once around all tests. SetUp initialises GTK on the X display and registers one application
// on the session bus, which exports its action map at application_path. Every fixture and bus call
// below relies on that registration.
class GtkEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
        test_application = gtk_application_new(application_id, G_APPLICATION_DEFAULT_FLAGS);
        GError* failure = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(test_application), nullptr, &failure))
            << (failure ? failure->message : "");
    }
    // Releases the application after the last test.
    void TearDown() override { g_clear_object(&test_application); }
};
// gtest takes ownership of the environment; the variable exists only so that registration happens
// during static initialisation.
const auto* const gtk_environment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

// The main window as the shell would lay it out: the menu bar above the content.
struct MenuWindow {
    // Captures the application's log lines, which some tests check for the menu's messages.
    testing::LogCapture log;
    Runtime runtime{{2, 1}};
    // A headless shell with data paths that do not exist; it records the events emitted to pages,
    // which the tests read back.
    shell::HeadlessShell shell{{"/nonexistent/data", "/nonexistent/data/logs"}, {}};
    App app{shell, runtime};
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    // Filled by exit_application in place of ending the process, so a test can see the quit
    // status.
    std::optional<int> exit_status;

    // `quit_action_added`: told once the menu's Quit action is exported.
    explicit MenuWindow(std::function<void(GAction*)> quit_action_added = {}) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        gtk_window_set_title(GTK_WINDOW(window), window_title);
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window), box);

        // The events object is shared between the desktop and the menu bar host, which delivers
        // item activations through it.
        auto events = std::make_shared<shell::MenuEvents>();
        shell::GtkMenuBarWiring wiring;
        // Packs the bar at the top of the box and attaches its accelerator group to the window;
        // without the group, typed shortcuts would not reach the items.
        wiring.place = [this](GtkWidget* bar, GtkAccelGroup* accelerators) -> shell::ShellResult {
            gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
            gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
            return {};
        };
        // The menu's actions are added to the registered application's action map, which is what
        // org.gtk.Actions calls over the bus reach.
        wiring.actions = G_ACTION_MAP(test_application);
        wiring.exit_application = [this](int status) { exit_status = status; };
        wiring.quit_action_added = std::move(quit_action_added);
        app.set_desktop({events, std::make_shared<shell::GtkMenuBarHost>(events, wiring), nullptr, nullptr,
                         wiring.exit_application});
    }
    // Destroys the window and then drains pending events for up to two seconds, so the next
    // fixture starts without this one's leftovers.
    ~MenuWindow() {
        gtk_widget_destroy(window);
        pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
    }

    // Each emitted event as its name, a space and its JSON payload, e.g. "menu-check-updates
    // null".
    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& event : shell.emitted_events())
            names.push_back(event.name + " " + event.payload_json);
        return names;
    }
};

TEST(GtkMenuBar, CheckForUpdatesActivatedOverTheSessionBusReachesThePages) {
    MenuWindow fixture;
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    gtk_widget_show_all(fixture.window);

    // Activates the "check-updates" action with an empty parameter array and empty platform data,
    // as any bus client can.
    auto called =
        run_program({"gdbus", "call", "--session", "--dest", application_id, "--object-path",
                     application_path, "--method", "org.gtk.Actions.Activate", "check-updates", "[]", "{}"});
    ASSERT_TRUE(called.has_value()) << called.error();

    // run_program pumps the loop while it waits, so the event may already be there; otherwise this
    // waits for the main thread to handle the call.
    ASSERT_TRUE(pump_until([&] { return !fixture.shell.emitted_events().empty(); }));
    EXPECT_EQ(fixture.event_names(), std::vector<std::string>{"menu-check-updates null"});
    EXPECT_THAT(fixture.log.messages(), ::testing::Contains("Check for Updates menu item clicked"));
}

TEST(GtkMenuBar, ActionsListTheOwnItemsAndQuit) {
    MenuWindow fixture;
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    // List answers with every exported action name.
    auto listed = run_program({"gdbus", "call", "--session", "--dest", application_id, "--object-path",
                               application_path, "--method", "org.gtk.Actions.List"});
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // gdbus prints names in single quotes, so "'quit'" is matched as a whole name rather than as
    // part of a longer one.
    for (const char* id :
         {"about", "check-updates", "preferences", "toggle-left-sidebar", "toggle-right-sidebar", "quit"})
        EXPECT_THAT(*listed, ::testing::HasSubstr(std::string("'") + id + "'"));
}

// Types the keys on the X server's keyboard into the window, as a person would.
std::expected<std::string, std::string> type_keys(const std::string& keys) {
    // Only a viewable window can take the focus: an earlier fixture's window of the same name may still be
    // on its way out.
    return run_program({"xdotool", "search", "--sync", "--onlyvisible", "--name", window_title, "windowfocus",
                        "--sync", "key", "--clearmodifiers", keys});
}

TEST(GtkMenuBar, AcceleratorsTriggerTheirItemsThroughTheKeyboard) {
    struct Case {
        std::string keys;
        std::string event;
    };
    const Case cases[] = {
        {"ctrl+comma", "menu-preferences null"},
        {"ctrl+1", "menu-toggle-left-sidebar null"},
        {"ctrl+2", "menu-toggle-right-sidebar null"},
    };
    // One fixture serves all keys; each case checks only the event its own key adds.
    MenuWindow fixture;
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    gtk_widget_show_all(fixture.window);
    // The window must be mapped before typing, since xdotool only searches visible windows.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(fixture.window); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Counting before typing lets each case wait for a new event and then check the last one.
        const auto before = fixture.shell.emitted_events().size();
        auto typed = type_keys(c.keys);
        ASSERT_TRUE(typed.has_value()) << typed.error();
        ASSERT_TRUE(pump_until([&] { return fixture.shell.emitted_events().size() > before; }));
        EXPECT_EQ(fixture.event_names().back(), c.event);
    }
}

TEST(GtkMenuBar, QuitEndsTheApplicationWithStatusZero) {
    MenuWindow fixture;
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    gtk_widget_show_all(fixture.window);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(fixture.window); }));

    // Ctrl+Q goes through the menu's Quit accelerator, which calls exit_application instead of
    // emitting a page event.
    auto typed = type_keys("ctrl+q");
    ASSERT_TRUE(typed.has_value()) << typed.error();

    ASSERT_TRUE(pump_until([&] { return fixture.exit_status.has_value(); }));
    EXPECT_EQ(fixture.exit_status, 0);
    EXPECT_TRUE(fixture.shell.emitted_events().empty());
}

// The daemon's count of notifications it holds: shown, waiting and in its history.
std::expected<int, std::string> dunst_count() {
    // Asks the running daemon through its own command-line tool.
    auto output = run_program({"dunstctl", "count"});
    if (!output) return std::unexpected(output.error());
    int total = 0;
    // Every number after a colon in the output is added up, whatever lines the tool prints.
    static const std::regex number(R"(:\s*(\d+))");
    for (std::sregex_iterator it(output->begin(), output->end(), number), end; it != end; ++it)
        total += std::stoi((*it)[1]);
    return total;
}

// A notification service that takes every call and never answers it, on a bus connection of its own.
struct HungNotificationService {
    // A private connection, separate from the process's shared one, so the service answers from a
    // bus name of its own.
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    guint name = 0;
    bool owned = false;
    // Invocations taken but not answered; each is answered with an error only in the destructor.
    std::vector<GDBusMethodInvocation*> held;

    HungNotificationService() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A new connection rather than the shared one; the message-bus flag makes it register on
        // the bus and get a unique name.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        // Without a bus, the object is left empty; the test checks the connection before using it.
        if (connection == nullptr) return;
        // Declares only Notify, with the argument types of the notification interface, so incoming
        // calls are checked against that signature.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            R"(<node><interface name="org.freedesktop.Notifications"><method name="Notify">)"
            R"(<arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>)"
            R"(<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>)"
            R"(<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>)"
            R"(</method></interface></node>)",
            nullptr);
        // The method handler stores each invocation and never returns a value, so every caller
        // waits for a reply that does not come; there are no property handlers.
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                GDBusMethodInvocation* invocation,
                gpointer data) { static_cast<HungNotificationService*>(data)->held.push_back(invocation); },
            nullptr,
            nullptr,
            {}};
        registration =
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The name is claimed on the private connection; `owned` becomes true in the acquired
        // callback, which the test waits for.
        name = g_bus_own_name_on_connection(
            connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<HungNotificationService*>(data)->owned = true;
            },
            nullptr, this, nullptr);
    }
    // Answering the held calls with an error releases them before the name, the object and the
    // connection go.
    ~HungNotificationService() {
        for (auto* invocation : held)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       "over");
        if (name != 0) g_bus_unown_name(name);
        if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }
};

// The command answers at once; the service's silence ends in the warning line once the time limit passes.
TEST(DbusNotifier, AHungServiceHoldsUpNothingAndEndsInTheWarningLine) {
    HungNotificationService service;
    ASSERT_NE(service.connection, nullptr);
    // The application's notifier must find this service rather than a real daemon, so the test
    // waits until the name is held.
    ASSERT_TRUE(pump_until([&] { return service.owned; }));

    testing::LogCapture log;
    Runtime runtime{{2, 1}};
    shell::HeadlessShell shell{{"/nonexistent/data", "/nonexistent/data/logs"}, {}};
    App app{shell, runtime};
    // Only the notifier is set, with a 1500 ms limit on waiting for the service's reply.
    app.set_desktop({nullptr, nullptr, nullptr,
                     std::make_shared<shell::DbusNotifier>("Pelliquart", std::chrono::milliseconds(1500)),
                     nullptr});
    CommandRegistry registry;
    notifications::register_notification_commands(registry);
    // The dispatcher routes invoked commands, including send_native_notification, to the
    // registered notification handlers.
    shell.install_command_handler(std::make_shared<Dispatcher>(app, std::move(registry)));
    ASSERT_TRUE(shell.start().has_value());

    std::promise<shell::Reply::Answer> answered;
    auto answer = answered.get_future();
    // Invoked as if from the window "main", with a title only; the callback fulfils the promise
    // that the loop below waits on.
    shell.invoke("send_native_notification", Json{{"title", "Run finished"}}, "main",
                 [&answered](shell::Reply::Answer value) { answered.set_value(std::move(value)); });
    // The answer comes while the service still holds the call.
    ASSERT_TRUE(
        pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), shell::Reply::Answer("null"));
    // The call has reached the service and is held there, while the command has already answered.
    ASSERT_TRUE(pump_until([&] { return !service.held.empty(); }));
    EXPECT_THAT(log.messages(), ::testing::ElementsAre("Sending native notification: Run finished"));

    // The warning is the second log line and appears only after the 1500 ms limit has passed with
    // no reply.
    const auto warned = [&] { return log.messages().size() == 2; };
    ASSERT_TRUE(pump_until(warned));
    EXPECT_THAT(log.messages()[1], ::testing::StartsWith("Native notification could not be posted: "));

    // The shell is stopped before the runtime is shut down.
    shell.stop();
    runtime.shutdown();
}

TEST(DbusNotifier, TheCommandPostsANotificationThatTheDaemonCounts) {
    // The daemon needs the display, which is set before the bus starts.
    GPid daemon = 0;
    std::vector<std::string> arguments = {"dunst"};
    // argv points into `arguments`, which stays alive for the spawn.
    char* argv[] = {arguments[0].data(), nullptr};
    GError* failure = nullptr;
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &daemon, &failure))
        << (failure ? failure->message : "");
    // The process's shared session connection, used only to ask the bus about the name.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Asks the bus whether anyone holds the notification name yet; a failed call counts as not
    // ready.
    auto daemon_ready = [bus] {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned == TRUE;
    };
    ASSERT_TRUE(pump_until(daemon_ready));
    // The count is taken before posting, because the daemon may already hold notifications from
    // earlier runs.
    auto before = dunst_count();
    ASSERT_TRUE(before.has_value()) << before.error();

    testing::LogCapture log;
    Runtime runtime{{2, 1}};
    shell::HeadlessShell shell{{"/nonexistent/data", "/nonexistent/data/logs"}, {}};
    App app{shell, runtime};
    // Only the notifier is set, with its default time limit.
    app.set_desktop(
        {nullptr, nullptr, nullptr, std::make_shared<shell::DbusNotifier>("Pelliquart"), nullptr});
    CommandRegistry registry;
    notifications::register_notification_commands(registry);
    shell.install_command_handler(std::make_shared<Dispatcher>(app, std::move(registry)));
    ASSERT_TRUE(shell.start().has_value());

    std::promise<shell::Reply::Answer> answered;
    auto answer = answered.get_future();
    shell.invoke("send_native_notification", Json{{"title", "Run finished"}, {"body", "3 macros ran"}},
                 "main", [&answered](shell::Reply::Answer value) { answered.set_value(std::move(value)); });
    ASSERT_TRUE(
        pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), shell::Reply::Answer("null"));
    // The service's answer, and with it the success line, comes on the main loop after the command's.
    EXPECT_TRUE(pump_until([&] {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), "Native notification sent successfully") !=
               messages.end();
    }));

    auto after = dunst_count();
    ASSERT_TRUE(after.has_value()) << after.error();
    // Exactly one more notification than before shows the command posted once.
    EXPECT_EQ(*after, *before + 1);

    shell.stop();
    runtime.shutdown();
    ::kill(daemon, SIGTERM);
    g_spawn_close_pid(daemon);
    g_object_unref(bus);
}

TEST(AppIndicatorTray, WritesEachImageOnceInAPrivateFolderUnderItsOwnName) {
    testing::TemporaryDirectory runtime_dir;
    // With XDG_RUNTIME_DIR pointing at the temporary folder, the icon folder is that folder plus
    // the application id, created for the owner only.
    auto folder =
        shell::tray_icon_folder("com.pelliquart.app", [&](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_RUNTIME_DIR") return runtime_dir.path().string();
            return std::nullopt;
        });
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, runtime_dir.path() / "com.pelliquart.app");
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto events = std::make_shared<shell::MenuEvents>();
    shell::AppIndicatorTray tray(events, *folder);
    const auto plain = tray::load_tray_icon();
    const auto overlay = tray::paint_recording_overlay(plain);
    // Creates the tray with the plain image and a one-item menu; the image is written to a file in
    // the folder.
    ASSERT_TRUE(tray.create_icon("pelliquart-tray", plain,
                                 {"tray-menu", {{shell::TrayMenuItemKind::Text, "open", "Open"}}}, nullptr)
                    .has_value());
    auto plain_file = tray.icon_file("pelliquart-tray");
    ASSERT_TRUE(plain_file.has_value());

    ASSERT_TRUE(tray.set_icon_image("pelliquart-tray", overlay).has_value());
    auto overlay_file = tray.icon_file("pelliquart-tray");
    ASSERT_TRUE(overlay_file.has_value());
    // A different image gets a different file rather than overwriting the first.
    EXPECT_NE(*plain_file, *overlay_file);

    // Each file holds exactly its image.
    for (const auto& [file, image] : {std::pair{*plain_file, plain}, std::pair{*overlay_file, overlay}}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(file.parent_path(), *folder);
        GdkPixbuf* read = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(gdk_pixbuf_get_width(read), 32);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read));
        // Rows are compared one at a time because the pixbuf's row stride can exceed the 32 × 4
        // bytes of RGBA data.
        const int stride = gdk_pixbuf_get_rowstride(read);
        const guchar* pixels = gdk_pixbuf_get_pixels(read);
        for (int y = 0; y < 32; ++y)
            ASSERT_EQ(0, std::memcmp(pixels + y * stride, image.pixel(0, y), 32 * 4)) << "row " << y;
        g_object_unref(read);
    }

    // Back to the plain image: its file is used again, not written anew.
    ASSERT_TRUE(tray.set_icon_image("pelliquart-tray", plain).has_value());
    // Returning to an image already written picks its existing file again.
    EXPECT_EQ(tray.icon_file("pelliquart-tray"), *plain_file);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
        (void)entry;
        ++files;
    }
    // Exactly two files: the plain icon was not written a second time, and nothing else was left
    // in the folder.
    EXPECT_EQ(files, 2u);
    // Drains work the tray queued on the loop before the temporary folder goes away.
    pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
}

TEST(AppIndicatorTray, FolderAndIconsArePrivateWhateverTheUmaskAndTheLeftovers) {
    testing::TemporaryDirectory runtime_dir;
    testing::TemporaryDirectory outside;
    const auto folder = runtime_dir.path() / "com.pelliquart.app";
    const auto plain = tray::load_tray_icon();
    const auto overlay = tray::paint_recording_overlay(plain);
    // Left by an older version or planted: an open folder, an icon written under a loose umask, and links
    // where the next icon and its partial file go.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    auto events = std::make_shared<shell::MenuEvents>();
    const shell::TrayMenu menu{"tray-menu", {{shell::TrayMenuItemKind::Text, "open", "Open"}}};
    {
        // An earlier tray writes the plain icon and is destroyed, leaving its file behind.
        shell::AppIndicatorTray older(events, folder);
        ASSERT_TRUE(older.create_icon("pelliquart-tray", plain, menu, nullptr).has_value());
    }
    const auto leftover = folder / shell::tray_icon_file_name("pelliquart-tray", plain);
    // The leftover icon is made world-writable.
    ASSERT_EQ(::chmod(leftover.c_str(), 0666), 0);
    // A file outside the folder with known content and mode, which the links below point to.
    const auto victim = outside.path() / "victim";
    { std::ofstream(victim) << "keep"; }
    ::chmod(victim.c_str(), 0644);
    const auto overlay_name = shell::tray_icon_file_name("pelliquart-tray", overlay);
    // Links stand where the overlay icon and its ".partial" file will be written; writing through
    // them would change the outside file.
    std::filesystem::create_symlink(victim, folder / overlay_name);
    std::filesystem::create_symlink(victim, folder / (overlay_name + ".partial"));

    struct UmaskGuard {
        mode_t previous;
        ~UmaskGuard() { ::umask(previous); }
    } umask_taking_nothing{::umask(0)};
    // Resolving the folder again must bring the existing open folder back to 0700.
    auto made =
        shell::tray_icon_folder("com.pelliquart.app", [&](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_RUNTIME_DIR") return runtime_dir.path().string();
            return std::nullopt;
        });
    ASSERT_TRUE(made.has_value()) << made.error();
    shell::AppIndicatorTray tray(events, *made);
    ASSERT_TRUE(tray.create_icon("pelliquart-tray", plain, menu, nullptr).has_value());
    ASSERT_TRUE(tray.set_icon_image("pelliquart-tray", overlay).has_value());

    const auto mode_of = [](const std::filesystem::path& path) {
        struct stat info {};
        // lstat inspects a link itself rather than the file it points to.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode_of(folder), 0700u);
    // The leftover icon, reused for the plain image, is brought down to 0600.
    EXPECT_EQ(mode_of(leftover), 0600u);
    auto overlay_file = tray.icon_file("pelliquart-tray");
    ASSERT_TRUE(overlay_file.has_value());
    EXPECT_EQ(*overlay_file, folder / overlay_name);
    // The overlay path now holds a regular file rather than the planted link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(*overlay_file)));
    EXPECT_EQ(mode_of(*overlay_file), 0600u);
    // The outside file keeps both its mode and its content.
    EXPECT_EQ(mode_of(victim), 0644u);
    std::ifstream kept(victim);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");
    pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
}

// Every message that GLib and the toolkit log at warning level or above while it lives.
struct GlibWarnings {
    std::vector<std::string> messages;
    // The handler that was in place before; it is put back in the destructor.
    GLogFunc previous = nullptr;
    gpointer previous_data = nullptr;

    GlibWarnings() {
        // Installs a default handler that records "domain: message" for error, critical and
        // warning levels, with an empty domain when none is given.
        previous = g_log_set_default_handler(
            +[](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
                if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
                    static_cast<GlibWarnings*>(data)->messages.push_back(std::string(domain ? domain : "") +
                                                                         ": " + message);
            },
            this);
    }
    // Puts the previous default handler back.
    ~GlibWarnings() { g_log_set_default_handler(previous, previous_data); }
};

// Quick recording starts and stops replace the tray's image and menu one after another: the indicator never
// refers to a menu item that is gone, so nothing is logged.
TEST(AppIndicatorTray, AMenuReplacedInQuickSuccessionLogsNothing) {
    testing::TemporaryDirectory runtime_dir;
    auto events = std::make_shared<shell::MenuEvents>();
    shell::AppIndicatorTray tray(events, runtime_dir.path());
    const auto plain = tray::load_tray_icon();
    const auto overlay = tray::paint_recording_overlay(plain);
    GlibWarnings warnings;
    // Creates the tray with the idle menu.
    ASSERT_TRUE(
        tray.create_icon("pelliquart-tray", plain, tray::build_tray_menu(false), nullptr).has_value());
    // Sixty cycles of switching to recording and back, each replacing both image and menu. The
    // loop is pumped only every tenth cycle, so several replacements pile up before the indicator
    // processes them.
    for (int cycle = 0; cycle < 60; ++cycle) {
        for (const bool recording : {true, false}) {
            ASSERT_TRUE(tray.set_icon_image("pelliquart-tray", recording ? overlay : plain).has_value());
            ASSERT_TRUE(tray.set_icon_menu("pelliquart-tray", tray::build_tray_menu(recording)).has_value());
        }
        if (cycle % 10 == 0)
            pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
    }
    pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
    // No warning or critical message was logged at any point.
    EXPECT_EQ(warnings.messages, std::vector<std::string>{});
}

// A session bus connection of the test's own, as a panel or a desktop tool has; null when there is no bus.
GDBusConnection* panel_connection() {
    // A new connection rather than the shared one, so calls from it arrive from a different unique
    // name than the application's.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* panel = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return panel;
}

// The tray menu's entries as a panel reads them over the bus: id and label, in order (separators included,
// with no label). Asked on a connection of the test's own while the loop runs, as the menu answers on it.
std::vector<std::pair<int, std::string>> tray_menu_layout() {
    std::vector<std::pair<int, std::string>> entries;
    // The shared connection, on which the indicator exports its menu; its unique name is where the
    // call is sent.
    GDBusConnection* tray_side = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* panel = panel_connection();
    // Without either connection the layout is empty, which makes the caller's label checks fail.
    if (!tray_side || !panel) return entries;
    struct Reply {
        GVariant* layout = nullptr;
        bool done = false;
    } reply;
    const gchar* properties[] = {"label", nullptr};
    // GetLayout from the root item (0), to unlimited depth (-1), asking only for "label", with a
    // two-second timeout. The call is asynchronous so this process's loop can run and answer it.
    g_dbus_connection_call(
        panel, g_dbus_connection_get_unique_name(tray_side),
        "/org/ayatana/NotificationItem/pelliquart_tray/Menu", "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii^as)", 0, -1, properties), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Reply*>(data);
            answer->layout = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            answer->done = true;
        },
        &reply);
    // If no reply arrives within three seconds, layout stays null and the entries stay empty.
    pump_until([&] { return reply.done; }, std::chrono::seconds(3));
    if (reply.layout) {
        // Child 1 of the reply is the root item (id, properties, children); child 2 of the root is
        // its children array.
        GVariant* root = g_variant_get_child_value(reply.layout, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize index = 0; index < g_variant_n_children(children); ++index) {
            GVariant* boxed = g_variant_get_child_value(children, index);
            // Each child is a variant that boxes an (ia{sv}av) item.
            GVariant* child = g_variant_get_variant(boxed);
            gint32 id = 0;
            GVariant* props = nullptr;
            GVariant* below = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &id, &props, &below);
            const gchar* label = nullptr;
            // "&s" borrows the label from props, so the string is copied into entries before props
            // is released.
            g_variant_lookup(props, "label", "&s", &label);
            // An entry with no label, such as a separator, is recorded with an empty label.
            entries.emplace_back(id, label ? label : "");
            g_variant_unref(props);
            g_variant_unref(below);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(reply.layout);
    }
    g_object_unref(panel);
    g_object_unref(tray_side);
    return entries;
}

std::vector<std::string> tray_labels(const std::vector<std::pair<int, std::string>>& entries) {
    std::vector<std::string> texts;
    // Entries with empty labels, such as separators, are skipped, so comparisons see only the
    // visible texts.
    for (const auto& [id, label] : entries)
        if (!label.empty()) texts.push_back(label);
    return texts;
}

int tray_id_of(const std::vector<std::pair<int, std::string>>& entries, std::string_view label) {
    // Returns the id of the first entry with that label, or -1 when there is none.
    for (const auto& [id, text] : entries)
        if (text == label) return id;
    return -1;
}

// The indicator exports its menu from the loop, a little after it is handed over: reads until the panel sees
// the entries expected, within a bound.
std::vector<std::pair<int, std::string>> tray_layout_showing(const std::vector<std::string>& expected) {
    auto entries = tray_menu_layout();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Reads again until the labels match or three seconds pass, pumping pending loop work and
    // pausing 20 ms between reads.
    while (tray_labels(entries) != expected && std::chrono::steady_clock::now() < deadline) {
        pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(1));
        g_usleep(20'000);
        entries = tray_menu_layout();
    }
    // Returns the last read even when it never matched, so the caller's assertion shows what the
    // panel saw.
    return entries;
}

// A recording's start and stop add and take away "Stop Recording"; the entries that stay keep the ids a
// panel knows them by, so a click on "Quit Application" sent as the menu changes still reaches it.
TEST(AppIndicatorTray, EntriesThatStayKeepTheirIdsWhenTheMenuChanges) {
    testing::TemporaryDirectory runtime_dir;
    auto events = std::make_shared<shell::MenuEvents>();
    shell::AppIndicatorTray tray(events, runtime_dir.path());
    ASSERT_TRUE(
        tray.create_icon("pelliquart-tray", tray::load_tray_icon(), tray::build_tray_menu(false), nullptr)
            .has_value());
    const std::vector<std::string> idle_labels{"Open Pelliquart", "Quit Application"};
    // The ids seen for the idle menu are the reference every later layout is compared with.
    const auto before = tray_layout_showing(idle_labels);
    ASSERT_EQ(tray_labels(before), idle_labels);
    // Starting, stopping and starting again covers both adding and removing the extra entry.
    for (const bool recording : {true, false, true}) {
        ASSERT_TRUE(tray.set_icon_menu("pelliquart-tray", tray::build_tray_menu(recording)).has_value());
        const auto expected =
            recording ? std::vector<std::string>{"Open Pelliquart", "Stop Recording", "Quit Application"}
                      : idle_labels;
        const auto now = tray_layout_showing(expected);
        SCOPED_TRACE(recording ? "recording" : "not recording");
        EXPECT_EQ(tray_labels(now), expected);
        // Compared against the ids read before any change, not against the previous step.
        EXPECT_EQ(tray_id_of(now, "Quit Application"), tray_id_of(before, "Quit Application"));
        EXPECT_EQ(tray_id_of(now, "Open Pelliquart"), tray_id_of(before, "Open Pelliquart"));
    }
}

// The path at which the tray's menu answers, as the layout reader above also uses it.
constexpr const char* tray_menu_path = "/org/ayatana/NotificationItem/pelliquart_tray/Menu";

// A method call to this process as another client sends it; `body` is taken.
GDBusMessage* call_message(const char* path, const char* interface, const char* method, GVariant* body) {
    // Addressed to application_id; the test that sends such a message replaces the destination
    // with the application's unique name.
    GDBusMessage* message = g_dbus_message_new_method_call(application_id, path, interface, method);
    g_dbus_message_set_body(message, body);
    return message;
}

GVariant* activation(const char* action) {
    // An Activate body with no parameter and no platform data.
    return g_variant_new("(s@av@a{sv})", action, g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
}

GVariant* tray_event(std::int32_t item, const char* kind) {
    // An Event body: item id, event kind, an int32 0 as the event data, and a timestamp of 0.
    return g_variant_new("(isvu)", item, kind, g_variant_new_int32(0), 0u);
}

GVariant* tray_event_group(std::vector<std::pair<std::int32_t, const char*>> events) {
    GVariantBuilder group;
    // An EventGroup body holds several (isvu) events in one array.
    g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
    for (const auto& [item, kind] : events)
        g_variant_builder_add(&group, "(isvu)", item, kind, g_variant_new_int32(0), 0u);
    return g_variant_new("(a(isvu))", &group);
}

// Only the calls that quit are taken for one: a wrong guess stops a playback that the user wanted, a missed
// one leaves the input going until the main thread gets to the call.
// The quit entry's bus id in the messages made up below.
constexpr std::int32_t quit_item = 7;

TEST(QuitCallWatch, TellsTheQuitCallsFromEveryOtherMessage) {
    // The armed targets carry the application path, a true flag, the tray menu path and quit_item;
    // the unarmed ones have the flag false and no quit entry (-1).
    const shell::QuitCallTargets armed{application_path, true, tray_menu_path, quit_item};
    const shell::QuitCallTargets unarmed{application_path, false, tray_menu_path, -1};
    struct Case {
        const char* name;
        std::function<GDBusMessage*()> message;
        bool incoming;
        shell::QuitCallTargets targets;
        bool quits;
    };
    // Only two shapes count, and only when incoming and armed. One is an Activate of "quit" with
    // no parameter at application_path. The other is a "clicked" event on quit_item at the tray
    // menu path, alone or inside an EventGroup. Hovers, other items, other paths, other interfaces
    // and other body shapes do not.
    const Case cases[] = {
        {"the menu's Quit",
         [] { return call_message(application_path, "org.gtk.Actions", "Activate", activation("quit")); },
         true, armed, true},
        {"the menu's Quit before the action is there, or while it is disabled",
         [] { return call_message(application_path, "org.gtk.Actions", "Activate", activation("quit")); },
         true, unarmed, false},
        {"the menu's Quit with a parameter, which GTK refuses",
         [] {
             GVariant* parameters[] = {g_variant_new_variant(g_variant_new_int32(1))};
             return call_message(application_path, "org.gtk.Actions", "Activate",
                                 g_variant_new("(s@av@a{sv})", "quit",
                                               g_variant_new_array(G_VARIANT_TYPE_VARIANT, parameters, 1),
                                               g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
         },
         true, armed, false},
        {"another action",
         [] { return call_message(application_path, "org.gtk.Actions", "Activate", activation("about")); },
         true, armed, false},
        {"another launch asking for the window",
         [] {
             return call_message(application_path, "com.pelliquart.DesktopTest.RunningCopy", "Present",
                                 g_variant_new("(u)", 0u));
         },
         true, armed, false},
        {"a quit action at another path",
         [] { return call_message("/com/other/App", "org.gtk.Actions", "Activate", activation("quit")); },
         true, armed, false},
        {"the menu's Quit as this process sends it",
         [] { return call_message(application_path, "org.gtk.Actions", "Activate", activation("quit")); },
         false, armed, false},
        {"an activation of the wrong shape",
         [] {
             return call_message(application_path, "org.gtk.Actions", "Activate",
                                 g_variant_new("(s)", "quit"));
         },
         true, armed, false},
        {"a click on the tray's quit entry",
         [] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "Event",
                                 tray_event(quit_item, "clicked"));
         },
         true, armed, true},
        {"the quit entry hovered",
         [] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "Event",
                                 tray_event(quit_item, "hovered"));
         },
         true, armed, false},
        {"a click on another entry",
         [] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "Event", tray_event(3, "clicked"));
         },
         true, armed, false},
        {"a click on the quit entry's id in another menu",
         [] {
             return call_message("/other/Menu", "com.canonical.dbusmenu", "Event",
                                 tray_event(quit_item, "clicked"));
         },
         true, armed, false},
        {"a group of events with the quit click",
         [] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "EventGroup",
                                 tray_event_group({{0, "opened"}, {quit_item, "clicked"}}));
         },
         true, armed, true},
        {"a group of events without it",
         [] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "EventGroup",
                                 tray_event_group({{quit_item, "hovered"}, {3, "clicked"}}));
         },
         true, armed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GDBusMessage* message = c.message();
        // The incoming flag is false for a message this process sends, which never counts even
        // with the right content.
        EXPECT_EQ(shell::is_quit_call(message, c.incoming, c.targets), c.quits);
        // Each case's message is released after it is judged.
        g_object_unref(message);
    }
}

// The menu's Quit and the tray's quit entry, called over the bus as a desktop tool or a panel calls them,
// reach the hook while the main thread is held up in a callback of its loop, as a busy main thread is: the
// input no longer waits for the loop to get to the call. The call itself still reaches the menu afterwards.
TEST(QuitCallWatch, TheMenusAndTheTraysQuitAreSeenWhileTheMainThreadIsBusy) {
    // The hook runs off the main thread while the main thread is blocked below, so the count is
    // guarded by a mutex and announced on a condition variable.
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
    };
    auto seen = std::make_shared<Seen>();
    // The watch is given the application path and a hook that counts every quit call it sees.
    auto watch = std::make_shared<shell::QuitCallWatch>(application_path, [seen] {
        std::lock_guard lock(seen->mutex);
        ++seen->calls;
        seen->changed.notify_all();
    });
    // The menu tells the watch about its Quit action once it is exported, which arms the watch for
    // Activate calls.
    MenuWindow fixture([watch](GAction* action) { watch->quit_action_added(action); });
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    testing::TemporaryDirectory runtime_dir;
    auto tray_events = std::make_shared<shell::MenuEvents>();
    std::vector<std::string> tray_clicks;
    // Records the ids of tray menu events as the main thread delivers them, so a case can see that
    // the click was handled.
    tray_events->add_listener(
        [&tray_clicks](const shell::MenuEvent& event) { tray_clicks.push_back(event.id); });
    // The tray is told which item id is the quit entry, and it reports the path and bus id of that
    // entry to the watch.
    shell::AppIndicatorTray tray(
        tray_events, runtime_dir.path(),
        {std::string(tray::quit_item_id),
         [watch](std::string path, std::int32_t item) { watch->tray_quit_entry(std::move(path), item); }});
    ASSERT_TRUE(
        tray.create_icon("pelliquart-tray", tray::load_tray_icon(), tray::build_tray_menu(false), nullptr)
            .has_value());
    const auto layout = tray_layout_showing({"Open Pelliquart", "Quit Application"});
    // The bus id the panel knows the quit entry by, used in the click below.
    const std::int32_t quit_entry = tray_id_of(layout, "Quit Application");
    ASSERT_GE(quit_entry, 0);

    // The shared connection, where the actions and the tray menu are exported; its unique name is
    // the destination of the calls.
    GDBusConnection* application_side = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* panel = panel_connection();
    ASSERT_NE(application_side, nullptr);
    ASSERT_NE(panel, nullptr);

    struct Case {
        const char* name;
        std::function<GDBusMessage*()> message;
        std::function<bool()> handled;  // the main thread has handled the call since
    };
    const Case cases[] = {
        {"the menu's Quit",
         [] { return call_message(application_path, "org.gtk.Actions", "Activate", activation("quit")); },
         [&fixture] { return fixture.exit_status == 0; }},
        {"the tray's quit entry",
         [quit_entry] {
             return call_message(tray_menu_path, "com.canonical.dbusmenu", "Event",
                                 tray_event(quit_entry, "clicked"));
         },
         [&tray_clicks] { return tray_clicks == std::vector<std::string>{std::string(tray::quit_item_id)}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int before = 0;
        {
            std::lock_guard lock(seen->mutex);
            before = seen->calls;
        }
        GDBusMessage* message = c.message();
        // The message is addressed to the application's unique name rather than its well-known
        // name.
        g_dbus_message_set_destination(message, g_dbus_connection_get_unique_name(application_side));
        // No reply is expected, so sending does not wait for the main thread to answer.
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
        ASSERT_TRUE(
            g_dbus_connection_send_message(panel, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr));
        g_object_unref(message);

        struct Held {
            std::shared_ptr<Seen> seen;
            int before = 0;
            bool seen_while_held = false;
            bool done = false;
        } held{seen, before};
        // Holds the main thread inside its loop until the hook has run, within a bound.
        g_idle_add(
            +[](gpointer data) -> gboolean {
                auto& hold = *static_cast<Held*>(data);
                std::unique_lock lock(hold.seen->mutex);
                hold.seen_while_held = hold.seen->changed.wait_for(
                    lock, process_limit, [&hold] { return hold.seen->calls > hold.before; });
                hold.done = true;
                return G_SOURCE_REMOVE;
            },
            &held);
        // The loop is pumped until the blocking callback has returned, freeing the main thread.
        ASSERT_TRUE(pump_until([&held] { return held.done; }));
        EXPECT_TRUE(held.seen_while_held);
        // Once released, the main thread still handles the call itself: the menu sets status 0 or
        // the tray records the quit click.
        EXPECT_TRUE(pump_until(c.handled));
        std::lock_guard lock(seen->mutex);
        // Each message is seen exactly once by the hook.
        EXPECT_EQ(seen->calls, before + 1);
    }
    g_object_unref(panel);
    g_object_unref(application_side);
}

// The menu's Quit called over the bus as a desktop tool calls it: a call that GTK refuses quits nothing, and
// the watch does not take it for a quit either, so it holds no input. Guards against a call with a parameter,
// or one to the action while it is disabled, that leaves the input held for the rest of the session.
TEST(QuitCallWatch, ACallThatQuitsNothingIsNoQuitCall) {
    // An atomic suffices here because the test never waits on the count; it only reads it after
    // each call.
    auto seen = std::make_shared<std::atomic<int>>(0);
    auto watch = std::make_shared<shell::QuitCallWatch>(application_path, [seen] { ++*seen; });
    MenuWindow fixture([watch](GAction* action) { watch->quit_action_added(action); });
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    // The quit action is looked up as a simple action so the test can disable and enable it.
    auto* quit = G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(test_application), "quit"));
    ASSERT_NE(quit, nullptr);
    // The reply comes once the main thread has handled the call, and the watch sees a call before that.
    const auto activate = [](const char* parameters) {
        (void)run_program({"gdbus", "call", "--session", "--dest", application_id, "--object-path",
                           application_path, "--method", "org.gtk.Actions.Activate", "quit", parameters,
                           "{}"});
    };
    // The watch reaches the bus on its own: the first quit it sees tells that it is there.
    for (int attempt = 0; attempt < 50 && seen->load() == 0; ++attempt)
        activate("[]");
    // If the watch never counted a quit, the cases below cannot tell anything apart.
    ASSERT_GT(seen->load(), 0);

    struct Case {
        const char* name;
        const char* parameters;
        bool enabled;
        bool quits;
    };
    const Case cases[] = {
        {"no parameter", "[]", true, true},
        {"a parameter", "[<int32 1>]", true, false},
        {"the action disabled", "[]", false, false},
        {"enabled again", "[]", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_simple_action_set_enabled(quit, c.enabled);
        // Cleared so each case sees only its own exit status.
        fixture.exit_status.reset();
        const int before = seen->load();
        activate(c.parameters);
        EXPECT_EQ(fixture.exit_status.has_value(), c.quits) << "what GTK did";
        // The watch's count must rise by exactly one where GTK quit and stay the same where it did
        // not.
        EXPECT_EQ(seen->load() - before, c.quits ? 1 : 0) << "what the watch saw";
    }
    // Re-enables Quit for later tests, which share the same registered application.
    g_simple_action_set_enabled(quit, TRUE);
}

TEST(WindowIcon, EveryWindowShowsTheLogoAt32Pixels) {
    const auto logo = tray::load_tray_icon();
    // Sets the logo as the default icon that new windows use.
    shell::set_default_window_icon(logo);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The default list must hold a single 32 × 32 pixbuf with alpha, whose rows match the logo
    // byte for byte.
    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    auto* icon = static_cast<GdkPixbuf*>(icons->data);
    ASSERT_EQ(gdk_pixbuf_get_width(icon), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(icon), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    const int stride = gdk_pixbuf_get_rowstride(icon);
    const guchar* pixels = gdk_pixbuf_get_pixels(icon);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(0, std::memcmp(pixels + y * stride, logo.pixel(0, y), 32 * 4)) << "row " << y;
    // Frees only the list; the pixbufs in it belong to GTK.
    g_list_free(icons);
    gtk_widget_destroy(window);
}

}  // namespace
}  // namespace pelliquart
