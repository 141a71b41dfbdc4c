// The operations of the shell's facilities that pages call by the name "plugin:<facility>|<operation>": each
// call is checked against the window's grants, its arguments are read, scopes are applied, and only then does
// the facility act. The facilities themselves (dialogs, clipboard, windows...) sit behind an interface so
// that this routing holds no GTK and can be checked without a display.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/allowed_operations.h"
#include "config/file_scope.h"
#include "shell/reply.h"
#include "shell/shell.h"

namespace pelliquart::shell {

enum class WindowOperation {
    StartDragging,
    Close,
    Minimize,
    Maximize,
    ToggleMaximize,
    IsMaximized,
    IsMinimized,
    IsVisible,
    IsFocused,
    IsDecorated,
    IsResizable,
    IsAlwaysOnTop,
    IsClosable,
    IsMaximizable,
    IsMinimizable,
    IsEnabled,
    IsFullscreen,
    EnterFullscreen,
    ExitFullscreen,
    Title,
    InnerSize,
    OuterSize,
    ScaleFactor,
};

enum class MessageDialogKind { Message, Ask, Confirm };
enum class MessageLevel { Info, Warning, Error };

struct MessageDialogRequest {
    MessageDialogKind kind = MessageDialogKind::Message;
    std::string title;
    std::string message;
    MessageLevel level = MessageLevel::Info;
    std::optional<std::string> ok_label;
    std::optional<std::string> cancel_label;
    friend bool operator==(const MessageDialogRequest&, const MessageDialogRequest&) = default;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

// What the native side provides. Every member runs on the main thread; a member given a Reply answers it
// once, possibly later (a dialog answers when the user closes it).
class ShellFacilities {
  public:
    virtual ~ShellFacilities() = default;

    // `target` none: every window.
    virtual ShellResult emit_event(std::optional<std::string_view> target, std::string_view event,
                                   std::string_view payload_json) = 0;
    // The JSON answer of the operation on the window with that label.
    virtual std::expected<nlohmann::json, std::string> window_operation(std::string_view label,
                                                                        WindowOperation operation) = 0;
    // Answers null for a message, true or false for ask and confirm.
    virtual void message_dialog(std::string_view window, MessageDialogRequest request, Reply reply) = 0;
    // Answers the chosen path (a list of paths for a multiple choice), or null when cancelled.
    virtual void file_dialog(std::string_view window, FileDialogRequest request, Reply reply) = 0;
    virtual ShellResult open_url(std::string_view url) = 0;
    virtual ShellResult notify(std::string_view title, std::string_view body) = 0;
    // Answers the clipboard's text.
    virtual void read_clipboard_text(Reply reply) = 0;
    // Both end the event loop; the process then exits with the code (restart: after starting a new copy).
    virtual void exit_process(int code) = 0;
    virtual ShellResult restart_process() = 0;
};

struct AppIdentity {
    std::string name;
    std::string version;
    std::string identifier;
    std::string shell_version;
};

struct OperationRouting {
    const AllowedOperations& allowed;
    DialogPathRegistry& dialog_paths;
    AppIdentity identity;
    // Where a file dialog opens when neither the page nor an earlier choice names a folder.
    std::filesystem::path home_folder;
};

inline constexpr std::string_view no_system_settings_text = "Linux has no System Settings pane to open: {}";
inline constexpr std::string_view updater_unavailable_text =
    "Self-update is not available: this build has no update to install; the application checks for new "
    "versions itself";

// Checks and serves one call; the reply is answered exactly once.
void call_shell_operation(const OperationRouting& routing, ShellFacilities& facilities, std::string_view name,
                          const nlohmann::json& arguments, std::string_view window, CallContext context,
                          Reply reply);

}  // namespace pelliquart::shell
