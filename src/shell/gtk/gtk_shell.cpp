#include "shell/gtk/gtk_shell.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>

#include "config/bridge_names.h"
#include "log/log.h"
#include "model/json_value_source.h"
#include "model/utf8.h"
#include "shell/bridge_rules.h"
#include "shell/gtk/gtk_shell_signals.h"
#include "shell/gtk/page_context_menu.h"
#include "shell/main_thread.h"

// Last: the X headers define macros (Bool, None) that the names above use.
#include <gdk/gdkx.h>

namespace pelliquart::shell {

namespace {

constexpr std::string_view shell_target = "pelliquart_lib::shell";

std::string window_not_found(std::string_view label) {
    return fmt::format("window not found: {}", label);
}

// The failure of a window operation asked from another thread whose main-thread step never ran.
std::string main_thread_failure(const MainThreadError& error) {
    return fmt::format("window operation failed: {}", error.message);
}

// GLib gives a signal back its default action when its last source for that signal goes, so neither removing
// the shell's sources nor ignoring the signal first (the removal itself puts the default back) keeps a late
// signal from ending the process by the signal. A source that does nothing stays for each, added once per
// process before the first shell's sources go: from then on GLib's handler holds every such signal back, and
// a later shell's sources still get theirs.
gboolean keep_signal_caught(gpointer) {
    return G_SOURCE_CONTINUE;
}

void keep_quit_signals_caught() {
    static std::once_flag kept;
    std::call_once(kept, [] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(signal, keep_signal_caught, nullptr);
    });
}

// The X server's time now. GTK's stand-in for a missing timestamp is the time of the last input this process
// saw, which a request from outside it (the tray, another launch) would carry into the past: the window
// manager and the server then refuse the focus to a window the user has just asked for.
std::uint32_t server_time(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return GDK_CURRENT_TIME;
    // The server's answer is a property change notice, which the window must be listening for.
    gdk_window_set_events(
        window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_PROPERTY_CHANGE_MASK));
    return gdk_x11_get_server_time(window);
}

std::string webkit_version_text() {
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                       webkit_get_micro_version());
}

}  // namespace

GtkShell::GtkShell(std::shared_ptr<const AppContext> context, GtkShellOptions options)
    : context_(std::move(context)),
      options_(std::move(options)),
      main_thread_id_(std::this_thread::get_id()),
      routing_{
          context_->allowed_operations, dialog_paths_,
          AppIdentity{context_->product_name, context_->version, context_->identifier, webkit_version_text()},
          g_get_home_dir()} {
    // The sources are dispatched by the event loop; meanwhile GLib's handler holds the signal back, so one
    // that comes before the loop runs quits at its start and one that comes after it ended changes nothing.
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < signal_sources_.size(); ++i)
        signal_sources_[i] = g_unix_signal_add(signals[i], GtkShellSignals::quit_on_signal, this);
}

GtkShell::~GtkShell() {
    {
        std::lock_guard lock(queue_mutex_);
        accepting_ = false;
        if (queue_source_ != 0) g_source_remove(queue_source_);
        queue_source_ = 0;
    }
    for (auto& window : windows_) {
        g_signal_handlers_disconnect_by_data(window->window, this);
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    windows_.clear();
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard lock(queue_mutex_);
        released.swap(released_at_end_);
    }
    released.clear();
    if (web_context_) g_object_unref(web_context_);
    // The shell goes only once the quit has run its course: a signal from here on (a session's SIGHUP that
    // follows its SIGTERM) has nothing left to ask for, and must not end the process in its last moments.
    keep_quit_signals_caught();
    for (const unsigned source : signal_sources_)
        g_source_remove(source);
}

void GtkShell::install_setup_hook(SetupHook hook) {
    setup_hook_ = std::move(hook);
}

void GtkShell::install_command_handler(std::shared_ptr<CommandHandler> handler) {
    handler_ = std::move(handler);
}

std::expected<int, std::string> GtkShell::run() {
    create_web_context();
    if (options_.automation == AutomationMode::On) enable_automation();
    g_idle_add_full(G_PRIORITY_HIGH, GtkShellSignals::run_ready_point, this, nullptr);

    // A quit asked for before the loop (a signal handled by an earlier look at the loop's sources) ends it
    // before it starts.
    loop_running_ = true;
    if (!quitting_) gtk_main();
    loop_running_ = false;
    *bridge_open_ = false;

    // Work queued for a loop that no longer runs is dropped unrun.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_mutex_);
        accepting_ = false;
        dropped.swap(queue_);
    }
    dropped.clear();

    // Destroying the views ends their web processes before this process exits.
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& window : windows) {
        g_signal_handlers_disconnect_by_data(window->window, this);
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);

    if (setup_error_) return std::unexpected(*setup_error_);
    return exit_status_.value_or(0);
}

gboolean GtkShellSignals::run_ready_point(gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    // A window on screen starts loading as soon as its view exists: that starts the web process, whose
    // start-up then overlaps the creation of the other windows and the set-up.
    const bool load_now = shell.options_.automation == AutomationMode::Off;
    for (const auto& config : shell.context_->windows) {
        if (!config.create_at_start) continue;
        shell.create_window(config);
        if (load_now && config.visible) shell.load_visible_page(*shell.windows_.back());
    }
    if (shell.options_.automation == AutomationMode::Off) shell.load_pages();
    if (shell.setup_hook_) {
        auto result = shell.setup_hook_();
        if (!result) {
            shell.setup_error_ = fmt::format("Failed to setup app: {}", result.error());
            shell.quit(1);
        }
    }
    return G_SOURCE_REMOVE;
}

gboolean GtkShellSignals::quit_on_signal(gpointer data) {
    static_cast<GtkShell*>(data)->quit(0);
    return G_SOURCE_CONTINUE;
}

void GtkShell::quit(int status) {
    if (quitting_) return;
    quitting_ = true;
    exit_status_ = status;
    if (quit_hook_) quit_hook_(status);
    if (loop_running_) gtk_main_quit();
}

void GtkShell::install_quit_hook(std::function<void(int status)> hook) {
    quit_hook_ = std::move(hook);
}

void GtkShell::install_page_gone_hook(std::function<void(std::string_view label)> hook) {
    page_gone_hook_ = std::move(hook);
}

void GtkShell::create_web_context() {
    // WebKit would keep the pages' storage and its caches in folders named after the program under
    // XDG_DATA_HOME and XDG_CACHE_HOME, made under the umask: they live in the private data folder instead.
    const auto web_data = options_.dirs.data / "webkit";
    for (const auto& folder : {web_data / "data", web_data / "cache"}) {
        if (auto made = make_private_directory(folder); !made)
            logging::warn(shell_target, "Web data folder not made private: {}", made.error());
    }
    if (auto made = make_private_directory(web_data); !made)
        logging::warn(shell_target, "Web data folder not made private: {}", made.error());
    // What an older version left at WebKit's own places becomes private too; nothing there is deleted.
    if (const char* program = g_get_prgname()) {
        for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
            const auto leftover = std::filesystem::path(base) / program;
            struct stat status {};
            if (::lstat(leftover.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                ::chmod(leftover.c_str(), 0700);
        }
    }
    const std::string data_directory = (web_data / "data").string();
    const std::string cache_directory = (web_data / "cache").string();
    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", data_directory.c_str(), "base-cache-directory",
                                        cache_directory.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);  // the context holds it
    // Every page comes from memory in this process: caches of fetched resources would only hold copies.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The application's pages are a secure origin of their own; module scripts load in CORS mode.
    auto* security = webkit_web_context_get_security_manager(web_context_);
    const std::string scheme(app_scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), GtkShellSignals::scheme_request,
                                           this, nullptr);
}

void GtkShell::create_window(const WindowConfig& config) {
    auto owned = std::make_unique<ShellWindow>();
    auto& entry = *owned;
    entry.label = config.label;
    entry.config = &config;
    entry.shell = this;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    entry.window = window;
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_role(window, config.label.c_str());
    const int width = static_cast<int>(config.size.width);
    const int height = static_cast<int>(config.size.height);
    gtk_window_set_default_size(window, width, height);
    gtk_window_set_resizable(window, config.resizable);
    // A window the user cannot resize keeps the configured size even though its view asks for less.
    if (!config.resizable) gtk_widget_set_size_request(widget, width, height);
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_size) {
        geometry.min_width = static_cast<int>(config.min_size->width);
        geometry.min_height = static_cast<int>(config.min_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_size) {
        geometry.max_width = static_cast<int>(config.max_size->width);
        geometry.max_height = static_cast<int>(config.max_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0)
        gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_focus_on_map(window, config.focus_on_show);
    gtk_window_set_deletable(window, config.closable);
    // Without a compositing manager nothing blends a window's alpha with what lies behind it: an RGBA window
    // then keeps whatever was drawn before in every pixel that the page leaves transparent. Such a desktop
    // gets an opaque window in the pages' own background colour instead.
    GdkScreen* screen = gtk_widget_get_screen(widget);
    const bool see_through = config.transparent && gdk_screen_is_composited(screen);
    if (see_through) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }

    auto* manager = webkit_user_content_manager_new();
    const std::string handler_name(bridge_message_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name.c_str(),
                                                                           nullptr);
    const std::string signal_name = "script-message-with-reply-received::" + handler_name;
    g_signal_connect(manager, signal_name.c_str(), G_CALLBACK(GtkShellSignals::bridge_message), &entry);

    // The view is born with its settings, so that nothing it sets up when created follows the defaults first.
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // These pages are small documents with light animation: painting them on the CPU costs less than setting
    // up GL in the web process and the window, which (under a software rasteriser) holds a copy of LLVM each.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const gboolean automated = options_.automation == AutomationMode::On ? TRUE : FALSE;
    // All views share the first view's web process: three small pages do not need three copies of WebKit. A
    // related view takes its web context and its automation mode from the view it is related to, and may not
    // be given either as well.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.front()->view;
    auto* view = WEBKIT_WEB_VIEW(related == nullptr
                                     ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                    "settings", settings, "user-content-manager", manager,
                                                    "is-controlled-by-automation", automated, nullptr)
                                     : g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                    settings, "user-content-manager", manager, nullptr));
    g_object_unref(manager);   // the view holds it
    g_object_unref(settings);  // and these
    entry.view = view;
    if (see_through) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    } else if (config.transparent) {
        const GdkRGBA page_background{5.0 / 255, 5.0 / 255, 7.0 / 255, 1};  // the pages' --background
        webkit_web_view_set_background_color(view, &page_background);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(GtkShellSignals::decide_policy), &entry);
    g_signal_connect(view, "create", G_CALLBACK(GtkShellSignals::refuse_new_view), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(GtkShellSignals::view_close_requested), &entry);
    g_signal_connect(view, "context-menu", G_CALLBACK(GtkShellSignals::page_context_menu), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(GtkShellSignals::page_load_changed), &entry);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(GtkShellSignals::web_process_terminated),
                     &entry);

    // The view fills a column, so that a menu bar can take the column's top (place_menu_bar).
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(column);
    g_signal_connect(widget, "destroy", G_CALLBACK(GtkShellSignals::window_destroyed), this);
    // The window manager's close (WM_DELETE_WINDOW) then only hides: the view and its page stay as they were.
    if (config.hide_on_close)
        g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    windows_.push_back(std::move(owned));
    if (config.visible) gtk_widget_show(widget);
}

void GtkShell::load_pages() {
    if (pages_loaded_) return;
    pages_loaded_ = true;
    // What is on screen loads first; hidden pages follow once it has loaded, so that they never hold up the
    // first paint of the window the user sees.
    for (auto& window : windows_) {
        if (window->config->visible) load_visible_page(*window);
    }
    if (visible_pages_loading_ == 0) load_hidden_pages();
}

void GtkShell::load_visible_page(ShellWindow& window) {
    if (webkit_web_view_get_uri(window.view) != nullptr) return;
    ++visible_pages_loading_;
    g_signal_connect(window.view, "load-changed", G_CALLBACK(GtkShellSignals::visible_page_load_changed),
                     this);
    webkit_web_view_load_uri(window.view, app_page_url(window.config->page).c_str());
}

void GtkShell::load_hidden_pages() {
    for (auto& window : windows_) {
        if (window->config->visible || webkit_web_view_get_uri(window->view) != nullptr) continue;
        webkit_web_view_load_uri(window->view, app_page_url(window->config->page).c_str());
    }
}

void GtkShellSignals::visible_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto& shell = *static_cast<GtkShell*>(data);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(visible_page_load_changed), data);
    if (--shell.visible_pages_loading_ == 0) shell.load_hidden_pages();
}

void GtkShellSignals::page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& entry = *static_cast<GtkShell::ShellWindow*>(data);
    if (std::exchange(entry.document_committed, true) && entry.shell->page_gone_hook_)
        entry.shell->page_gone_hook_(entry.label);
}

void GtkShellSignals::web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                             gpointer data) {
    auto& entry = *static_cast<GtkShell::ShellWindow*>(data);
    if (entry.shell->page_gone_hook_) entry.shell->page_gone_hook_(entry.label);
}

void GtkShellSignals::window_destroyed(GtkWidget* window, gpointer data) {
    static_cast<GtkShell*>(data)->forget_window(GTK_WINDOW(window));
}

void GtkShellSignals::view_close_requested(WebKitWebView*, gpointer data) {
    auto* entry = static_cast<GtkShell::ShellWindow*>(data);
    gtk_widget_destroy(GTK_WIDGET(entry->window));
}

WebKitWebView* GtkShellSignals::refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

gboolean GtkShellSignals::page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                            WebKitHitTestResult*, gpointer) {
    // Handled (no menu at all) when nothing of it is left.
    return keep_page_menu_items(menu) ? FALSE : TRUE;
}

void GtkShell::forget_window(GtkWindow* window) {
    std::string gone;
    std::erase_if(windows_, [window, &gone](const auto& entry) {
        if (entry->window != window) return false;
        gone = entry->label;
        return true;
    });
    if (!gone.empty() && page_gone_hook_) page_gone_hook_(gone);
    // With no window left the application has nothing to show; like closing its last window, that ends it.
    if (windows_.empty()) quit(0);
}

GtkShell::ShellWindow* GtkShell::find(std::string_view label) const {
    const auto found =
        std::ranges::find_if(windows_, [label](const auto& entry) { return entry->label == label; });
    return found == windows_.end() ? nullptr : found->get();
}

ShellResult GtkShell::with_window(std::string_view label,
                                  std::function<ShellResult(ShellWindow&)> operation) {
    // The work owns what it uses: it may still run after a wait that gave up.
    auto answer = run_on_main_thread_and_wait(
        *this, [this, label = std::string(label), operation = std::move(operation)] {
            auto* entry = find(label);
            if (entry == nullptr) return ShellResult(std::unexpected(window_not_found(label)));
            return operation(*entry);
        });
    if (!answer) return std::unexpected(main_thread_failure(answer.error()));
    return *answer;
}

WindowInfo GtkShell::describe(const ShellWindow& entry) const {
    WindowInfo info;
    info.label = entry.label;
    auto* widget = GTK_WIDGET(entry.window);
    info.visible = gtk_widget_get_visible(widget);
    info.focused = gtk_window_is_active(entry.window);
    int width = 0;
    int height = 0;
    gtk_window_get_size(entry.window, &width, &height);
    info.size = {static_cast<double>(width), static_cast<double>(height)};
    if (gtk_widget_get_mapped(widget)) {
        int x = 0;
        int y = 0;
        gtk_window_get_position(entry.window, &x, &y);
        info.position = LogicalPosition{static_cast<double>(x), static_cast<double>(y)};
    }
    return info;
}

std::optional<WindowInfo> GtkShell::window(std::string_view label) const {
    auto* self = const_cast<GtkShell*>(this);
    auto answer = run_on_main_thread_and_wait(*self, [self, label = std::string(label)] {
        auto* entry = self->find(label);
        return entry == nullptr ? std::optional<WindowInfo>()
                                : std::optional<WindowInfo>(self->describe(*entry));
    });
    if (!answer) return std::nullopt;
    return *answer;
}

ShellResult GtkShell::show_window(std::string_view label) {
    return with_window(label, [](ShellWindow& entry) {
        gtk_widget_show(GTK_WIDGET(entry.window));
        return ShellResult{};
    });
}

ShellResult GtkShell::hide_window(std::string_view label) {
    return with_window(label, [](ShellWindow& entry) {
        gtk_widget_hide(GTK_WIDGET(entry.window));
        return ShellResult{};
    });
}

ShellResult GtkShell::focus_window(std::string_view label) {
    return with_window(label, [](ShellWindow& entry) {
        // A window that takes no focus is only raised: presenting it would hand it the keyboard where no
        // window manager stands between (GDK then sets the input focus itself).
        if (!gtk_window_get_accept_focus(entry.window)) {
            if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry.window))) gdk_window_raise(window);
            return ShellResult{};
        }
        gtk_window_present_with_time(entry.window, GDK_CURRENT_TIME);
        return ShellResult{};
    });
}

ShellResult GtkShell::present_window(std::string_view label, std::uint32_t user_time) {
    return with_window(label, [user_time](ShellWindow& entry) {
        auto* widget = GTK_WIDGET(entry.window);
        gtk_widget_realize(widget);
        // Shown first: GTK then raises the window and asks for the focus at once instead of leaving it to the
        // map, which gets no focus where no window manager hands it out.
        gtk_widget_show(widget);
        gtk_window_present_with_time(entry.window, user_time != 0 ? user_time : server_time(widget));
        return ShellResult{};
    });
}

ShellResult GtkShell::close_window(std::string_view label) {
    // No close handling of the application's own: the window is destroyed, and later lookups find nothing.
    return with_window(label, [](ShellWindow& entry) {
        gtk_widget_destroy(GTK_WIDGET(entry.window));
        return ShellResult{};
    });
}

ShellResult GtkShell::set_window_position(std::string_view label, LogicalPosition position) {
    return with_window(label, [position](ShellWindow& entry) {
        gtk_window_move(entry.window, static_cast<int>(position.x), static_cast<int>(position.y));
        return ShellResult{};
    });
}

std::expected<bool, std::string> GtkShell::is_window_visible(std::string_view label) const {
    auto info = window(label);
    if (!info) return std::unexpected(window_not_found(label));
    return info->visible;
}

ShellResult GtkShell::emit(std::string_view event, std::string_view payload_json) {
    return emit_event(std::nullopt, event, payload_json);
}

ShellResult GtkShell::emit_event(std::optional<std::string_view> target, std::string_view event,
                                 std::string_view payload_json) {
    auto payload = nlohmann::json::parse(payload_json, nullptr, false);
    // The parser refuses a text that is not UTF-8; the event still goes, with U+FFFD for the ill-formed
    // bytes.
    if (payload.is_discarded() && !is_utf8(payload_json))
        payload = nlohmann::json::parse(utf8_text(payload_json), nullptr, false);
    if (payload.is_discarded())
        return std::unexpected(fmt::format("event {} has a payload that is not JSON", event));
    // The delivery script writes the value recursively.
    if (json_depth(payload) > max_json_depth) return std::unexpected(std::string(payload_too_deep));
    auto script = event_delivery_script(event, payload);
    std::optional<std::string> target_label;
    if (target) target_label.emplace(*target);
    if (on_main_thread()) {
        deliver_event(target_label, script);
        return {};
    }
    return post_to_main_thread([this, target_label = std::move(target_label), script = std::move(script)] {
        deliver_event(target_label, script);
    });
}

void GtkShell::deliver_event(std::optional<std::string_view> target, const std::string& script) {
    for (auto& entry : windows_) {
        if (target && entry->label != *target) continue;
        // Only the application's own documents receive events.
        const char* uri = webkit_web_view_get_uri(entry->view);
        if (uri == nullptr || !is_app_origin(uri)) continue;
        webkit_web_view_evaluate_javascript(entry->view, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

ShellResult GtkShell::post_to_main_thread(std::function<void()> work) {
    std::lock_guard lock(queue_mutex_);
    if (!accepting_) return std::unexpected(std::string("the main loop is not running"));
    queue_locked(std::move(work));
    return {};
}

void GtkShell::queue_locked(std::function<void()> work) {
    queue_.push_back(std::move(work));
    if (queue_source_ == 0) {
        queue_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, GtkShellSignals::drain_queue, this, nullptr);
    }
}

void GtkShell::release_on_main_thread(std::shared_ptr<void> object) {
    if (on_main_thread()) return;
    std::lock_guard lock(queue_mutex_);
    // Queued work is destroyed on the main thread whether it runs or is dropped.
    if (accepting_) return queue_locked([object = std::move(object)] {});
    released_at_end_.push_back(std::move(object));
}

gboolean GtkShellSignals::drain_queue(gpointer data) {
    static_cast<GtkShell*>(data)->drain_queue();
    return G_SOURCE_REMOVE;
}

void GtkShell::drain_queue() {
    // 10 ms of queued work per turn of the loop at most: thousands of answers queued at once must not hold
    // up what else the loop serves, a quit from the menu or the tray above all.
    constexpr auto turn_limit = std::chrono::milliseconds(10);
    const auto turn_ends = std::chrono::steady_clock::now() + turn_limit;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) {
                queue_source_ = 0;
                return;
            }
            if (std::chrono::steady_clock::now() >= turn_ends) {
                queue_source_ =
                    g_idle_add_full(G_PRIORITY_DEFAULT, GtkShellSignals::drain_queue, this, nullptr);
                return;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

bool GtkShell::on_main_thread() const {
    return std::this_thread::get_id() == main_thread_id_;
}

ShellResult GtkShell::place_menu_bar(std::string_view label, GtkWidget* menu_bar,
                                     GtkAccelGroup* accelerators) {
    if (!on_main_thread()) return std::unexpected(std::string("the menu bar is placed on the main thread"));
    auto* entry = find(label);
    if (entry == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(entry->window));
    if (!GTK_IS_BOX(column))
        return std::unexpected(fmt::format("window {} has no room for a menu bar", label));
    GList* children = gtk_container_get_children(GTK_CONTAINER(column));
    for (GList* child = children; child != nullptr; child = child->next) {
        if (GTK_IS_MENU_BAR(child->data)) gtk_widget_destroy(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    gtk_box_pack_start(GTK_BOX(column), menu_bar, FALSE, FALSE, 0);
    gtk_window_add_accel_group(entry->window, accelerators);
    return {};
}

}  // namespace pelliquart::shell
