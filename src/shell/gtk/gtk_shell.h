// The window shell on GTK 3 and WebKitGTK: the configured windows with one web view each (one web context for
// all), the app:// scheme, the bridge, the shell facilities, and the GTK event loop on the main thread.
// Every GTK call happens on the main thread; other threads reach it only through the main-thread queue.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.h"
#include "config/file_scope.h"
#include "shell/app_dirs.h"
#include "shell/bridge_pieces.h"
#include "shell/shell.h"
#include "shell/shell_operations.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitAutomationSession WebKitAutomationSession;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace pelliquart::shell {

enum class AutomationMode { Off, On };

struct GtkShellOptions {
    AppDirs dirs;
    AutomationMode automation = AutomationMode::Off;
    // The command line of this process, to start a new copy on restart.
    std::vector<std::string> command_line;
};

class GtkShell final : public WindowShell, private ShellFacilities {
  public:
    // Construct on the thread that will run the event loop, after GTK has been initialised there. From then
    // until it is destroyed, SIGTERM, SIGINT and SIGHUP each ask for the one quit (`quit(0)`) instead of
    // ending the process: a second signal while the saves drain after the loop, or the SIGHUP that follows
    // a session's SIGTERM, cannot cut the quit short.
    GtkShell(std::shared_ptr<const AppContext> context, GtkShellOptions options);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // At the loop's ready point: creates the configured windows, runs the set-up hook, then serves until the
    // loop is told to quit or the last window is gone. Answers the process's exit status, or the set-up error
    // as "Failed to setup app: <error>".
    std::expected<int, std::string> run();

    // Ends the event loop from the main thread; `run` then answers `status`.
    void quit(int status);

    // Runs once on the main thread when a quit is asked for (menu, tray, signal), with the status the process
    // is to end with, before the loop ends and the windows go: the place to stop what acts on the desktop. It
    // must not wait long.
    void install_quit_hook(std::function<void(int status)> hook);

    // Whether the one quit has been asked for (the windows then go with the loop's end). Main thread.
    bool quit_requested() const { return quitting_; }

    // Runs on the main thread with a window's label when the page it showed is gone: the view loads a new
    // document in its place (a reload), its web process ended, or the window was destroyed. Whatever that
    // page was asked is then left unanswered.
    void install_page_gone_hook(std::function<void(std::string_view label)> hook);

    // Puts the application's menu bar at the top of the window, replacing one placed before. Main thread.
    ShellResult place_menu_bar(std::string_view label, GtkWidget* menu_bar, GtkAccelGroup* accelerators);

    void install_setup_hook(SetupHook hook) override;
    void install_command_handler(std::shared_ptr<CommandHandler> handler) override;

    std::optional<WindowInfo> window(std::string_view label) const override;
    ShellResult show_window(std::string_view label) override;
    ShellResult hide_window(std::string_view label) override;
    ShellResult focus_window(std::string_view label) override;
    ShellResult present_window(std::string_view label, std::uint32_t user_time) override;
    ShellResult close_window(std::string_view label) override;
    ShellResult set_window_position(std::string_view label, LogicalPosition position) override;
    std::expected<bool, std::string> is_window_visible(std::string_view label) const override;

    ShellResult emit(std::string_view event, std::string_view payload_json) override;

    ShellResult post_to_main_thread(std::function<void()> work) override;
    bool on_main_thread() const override;
    void release_on_main_thread(std::shared_ptr<void> object) override;

    std::expected<std::filesystem::path, std::string> data_dir() const override { return options_.dirs.data; }
    std::expected<std::filesystem::path, std::string> log_dir() const override { return options_.dirs.logs; }

  private:
    struct ShellWindow {
        std::string label;
        const WindowConfig* config = nullptr;
        GtkWindow* window = nullptr;
        WebKitWebView* view = nullptr;
        GtkShell* shell = nullptr;
        PieceStore pieces;                // what the view's document sent in parts and will name again
        bool document_committed = false;  // a page has been shown: the next one replaces it
    };

    // Windows and views.
    void create_web_context();
    void create_window(const WindowConfig& config);
    void load_pages();
    void load_visible_page(ShellWindow& window);
    void load_hidden_pages();
    ShellWindow* find(std::string_view label) const;
    void forget_window(GtkWindow* window);
    ShellResult with_window(std::string_view label, std::function<ShellResult(ShellWindow&)> operation);
    WindowInfo describe(const ShellWindow& window) const;
    void deliver_event(std::optional<std::string_view> target, const std::string& script);

    // Main-thread queue.
    void drain_queue();

    // The bridge, the scheme and navigation (bridge_handler.cpp, app_scheme.cpp).
    void handle_bridge_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
    static bool from_app_origin(const ShellWindow& window);
    void serve_scheme_request(WebKitURISchemeRequest* request);
    bool decide_policy(ShellWindow& window, WebKitPolicyDecision* decision, int type);

    // Automation (automation.cpp).
    void enable_automation();
    WebKitWebView* create_automation_view();

    // Facilities (gtk_facilities.cpp).
    ShellResult emit_event(std::optional<std::string_view> target, std::string_view event,
                           std::string_view payload_json) override;
    std::expected<nlohmann::json, std::string> window_operation(std::string_view label,
                                                                WindowOperation operation) override;
    void message_dialog(std::string_view window, MessageDialogRequest request, Reply reply) override;
    void file_dialog(std::string_view window, FileDialogRequest request, Reply reply) override;
    ShellResult open_url(std::string_view url) override;
    ShellResult notify(std::string_view title, std::string_view body) override;
    void read_clipboard_text(Reply reply) override;
    void exit_process(int code) override;
    ShellResult restart_process() override;

    // Glue for GObject signals: plain functions that find the shell through their user data.
    friend struct GtkShellSignals;

    const std::shared_ptr<const AppContext> context_;
    const GtkShellOptions options_;
    const std::thread::id main_thread_id_;
    DialogPathRegistry dialog_paths_;
    OperationRouting routing_;

    SetupHook setup_hook_;
    std::function<void(int status)> quit_hook_;
    std::function<void(std::string_view label)> page_gone_hook_;
    std::shared_ptr<CommandHandler> handler_;

    WebKitWebContext* web_context_ = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows_;  // main thread only
    bool pages_loaded_ = false;
    int visible_pages_loading_ = 0;
    bool notifications_ready_ = false;

    // Queues work and schedules the drain; the caller holds the queue's lock and the loop accepts work.
    void queue_locked(std::function<void()> work);

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::shared_ptr<void>> released_at_end_;  // handed over once the loop had ended
    bool accepting_ = true;
    unsigned queue_source_ = 0;  // the idle source that drains the queue, 0 when none is scheduled

    // False once the loop has ended: answers that arrive later have no view left to go to.
    std::shared_ptr<bool> bridge_open_ = std::make_shared<bool>(true);
    std::optional<int> exit_status_;
    std::optional<std::string> setup_error_;
    bool loop_running_ = false;
    bool quitting_ = false;
    std::array<unsigned, 3> signal_sources_{};  // SIGTERM, SIGINT, SIGHUP
};

}  // namespace pelliquart::shell
