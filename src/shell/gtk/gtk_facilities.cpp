// The shell facilities that pages reach through their checked operations, on GTK: window operations, message
// and file dialogs, the clipboard, native notifications, the desktop's URL handler and process control.
#include <fmt/format.h>
#include <libnotify/notify.h>

#include <memory>

#include "log/log.h"
#include "shell/gtk/gtk_shell_signals.h"

namespace pelliquart::shell {

namespace {

using Json = nlohmann::json;

// Converts a logical GTK size to device pixels by multiplying by the widget's integer scale
// factor; for example, 800x600 at scale 2 gives {"width":1600,"height":1200}.
Json physical_size(GtkWidget* widget, int width, int height) {
    const int scale = gtk_widget_get_scale_factor(widget);
    return Json{{"width", width * scale}, {"height", height * scale}};
}

// A window that is not yet realized has no GdkWindow, so it reports false for every state, neither
// minimized nor fullscreen.
bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native != nullptr && (gdk_window_get_state(native) & state) != 0;
}

// Answers a page's reply once a dialog closes; owns the reply until then.
struct DialogAnswer {
    // Resolved exactly once, by message_dialog_response.
    Reply reply;
    // Decides whether the answer is null (Message) or a boolean (Ask, Confirm).
    MessageDialogKind kind;
};

// Takes ownership of the DialogAnswer allocated in message_dialog, so it is freed when this
// returns. The dialog is destroyed at once, so no second response can reach the freed answer. Ask
// and Confirm answer "true" only for OK or Yes; any other response, including closing the dialog
// from its frame, answers "false".
void message_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<DialogAnswer> answer(static_cast<DialogAnswer*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (answer->kind == MessageDialogKind::Message) return answer->reply.resolve("null");
    answer->reply.resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? "true" : "false");
}

// Owns the Reply allocated in file_dialog. Anything but Accept, such as Cancel or closing the
// dialog, answers null. On Accept the chosen paths are gathered; a single-selection dialog answers
// one string, for example "\"/home/a.txt\"", and a multiple-selection dialog answers an array.
void file_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (response != GTK_RESPONSE_ACCEPT) {
        gtk_widget_destroy(GTK_WIDGET(dialog));
        return reply->resolve("null");
    }
    Json chosen = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
        chosen.push_back(static_cast<const char*>(item->data));
    }
    // The list and each path string are owned by the caller, hence g_free on every element.
    g_slist_free_full(files, g_free);
    // Read before the destroy below, after which the chooser no longer exists.
    const bool multiple = gtk_file_chooser_get_select_multiple(chooser);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // An accepted dialog with no path still answers null rather than an empty array.
    if (chosen.empty()) return reply->resolve("null");
    // A file name is bytes, not always UTF-8: the answer carries it with U+FFFD where it is not.
    const auto& answered = multiple ? chosen : chosen.front();
    reply->resolve(answered.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Owns the Reply from read_clipboard_text. A clipboard with no text rejects; otherwise the text
// goes back as a JSON string.
void clipboard_text_received(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    if (text == nullptr) return reply->reject("The clipboard holds no text");
    reply->resolve(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

// Commands answer JSON null, queries answer a bool, Title a string, the sizes a width/height
// object in device pixels, and ScaleFactor an integer; an unknown label is an error.
std::expected<nlohmann::json, std::string> GtkShell::window_operation(std::string_view label,
                                                                      WindowOperation operation) {
    auto* entry = find(label);
    if (entry == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
    GtkWindow* window = entry->window;
    auto* widget = GTK_WIDGET(window);
    const WindowConfig& config = *entry->config;
    switch (operation) {
        case WindowOperation::StartDragging: {
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
            int x = 0;
            int y = 0;
            // The pointer position is read in root-window coordinates, which is what
            // begin_move_drag expects, and the drag uses button 1.
            gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
            gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
            return nullptr;
        }
        case WindowOperation::Close:
            gtk_window_close(window);
            return nullptr;
        case WindowOperation::Minimize:
            gtk_window_iconify(window);
            return nullptr;
        case WindowOperation::Maximize:
            gtk_window_maximize(window);
            return nullptr;
        case WindowOperation::ToggleMaximize:
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            return nullptr;
        case WindowOperation::IsMaximized:
            return static_cast<bool>(gtk_window_is_maximized(window));
        case WindowOperation::IsMinimized:
            return has_state(window, GDK_WINDOW_STATE_ICONIFIED);
        case WindowOperation::IsVisible:
            return static_cast<bool>(gtk_widget_get_visible(widget));
        case WindowOperation::IsFocused:
            return static_cast<bool>(gtk_window_is_active(window));
        case WindowOperation::IsDecorated:
            return static_cast<bool>(gtk_window_get_decorated(window));
        case WindowOperation::IsResizable:
            return static_cast<bool>(gtk_window_get_resizable(window));
        // GTK keeps the request but cannot say whether the window manager honoured it.
        case WindowOperation::IsAlwaysOnTop:
            return config.always_on_top;
        case WindowOperation::IsClosable:
            return static_cast<bool>(gtk_window_get_deletable(window));
        case WindowOperation::IsMaximizable:
            // Maximizable and minimizable come from the window's configuration, not from the
            // window itself.
            return config.maximizable;
        case WindowOperation::IsMinimizable:
            return config.minimizable;
        case WindowOperation::IsEnabled:
            return static_cast<bool>(gtk_widget_get_sensitive(widget));
        case WindowOperation::IsFullscreen:
            return has_state(window, GDK_WINDOW_STATE_FULLSCREEN);
        case WindowOperation::EnterFullscreen:
            gtk_window_fullscreen(window);
            return nullptr;
        case WindowOperation::ExitFullscreen:
            gtk_window_unfullscreen(window);
            return nullptr;
        case WindowOperation::Title: {
            const char* title = gtk_window_get_title(window);
            // A window with no title answers an empty string.
            return std::string(title == nullptr ? "" : title);
        }
        case WindowOperation::InnerSize: {
            GtkAllocation allocation;
            // Measures the web view's allocation, not the window's, so a menu bar packed above the
            // view by place_menu_bar is left out of the inner size.
            gtk_widget_get_allocation(GTK_WIDGET(entry->view), &allocation);
            return physical_size(widget, allocation.width, allocation.height);
        }
        case WindowOperation::OuterSize: {
            GdkWindow* native = gtk_widget_get_window(widget);
            // An unrealized window has no frame yet and answers 0x0; otherwise the size includes
            // the window manager's frame.
            if (native == nullptr) return physical_size(widget, 0, 0);
            GdkRectangle frame;
            gdk_window_get_frame_extents(native, &frame);
            return physical_size(widget, frame.width, frame.height);
        }
        case WindowOperation::ScaleFactor:
            return gtk_widget_get_scale_factor(widget);
    }
    // Every case above returns, so only a value outside the enum's cases gets here.
    return std::unexpected(std::string("unknown window operation"));
}

// An unknown window label gives a dialog with no parent, not an error. The Error and Warning
// levels pick their own icons; at any other level a Message gets the info icon and an Ask or
// Confirm the question icon, so an Info-level Confirm shows GTK_MESSAGE_QUESTION. The call returns
// at once, and the reply is answered when the dialog closes.
void GtkShell::message_dialog(std::string_view window, MessageDialogRequest request, Reply reply) {
    auto* parent = find(window);
    const GtkMessageType type = request.level == MessageLevel::Error         ? GTK_MESSAGE_ERROR
                                : request.level == MessageLevel::Warning     ? GTK_MESSAGE_WARNING
                                : request.kind == MessageDialogKind::Message ? GTK_MESSAGE_INFO
                                                                             : GTK_MESSAGE_QUESTION;
    // The message goes through "%s", so a percent sign in it is never read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent == nullptr ? nullptr : parent->window, GTK_DIALOG_MODAL,
                                               type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog),
                         request.title.empty() ? context_->product_name.c_str() : request.title.c_str());
    auto* box = GTK_DIALOG(dialog);
    switch (request.kind) {
        case MessageDialogKind::Message:
            gtk_dialog_add_button(box, request.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
            break;
        case MessageDialogKind::Ask:
            gtk_dialog_add_button(box, request.cancel_label.value_or("No").c_str(), GTK_RESPONSE_NO);
            gtk_dialog_add_button(box, request.ok_label.value_or("Yes").c_str(), GTK_RESPONSE_YES);
            break;
        case MessageDialogKind::Confirm:
            gtk_dialog_add_button(box, request.cancel_label.value_or("Cancel").c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(box, request.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
            break;
    }
    // Ownership passes to message_dialog_response, which frees it.
    auto* answer = new DialogAnswer{std::move(reply), request.kind};
    g_signal_connect(dialog, "response", G_CALLBACK(message_dialog_response), answer);
    gtk_widget_show(dialog);
}

// The save flag wins over the directory flag. Overwrite confirmation only matters when saving. For
// a save, a default path such as "/tmp/out/report.txt" becomes the folder "/tmp/out" and the name
// "report.txt"; for an open, the whole path is taken as the folder. Each filter extension becomes
// a glob, so "png" becomes "*.png".
void GtkShell::file_dialog(std::string_view window, FileDialogRequest request, Reply reply) {
    auto* parent = find(window);
    const GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title =
        request.title.empty() ? (request.save ? "Save File" : "Open File") : request.title.c_str();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title, parent == nullptr ? nullptr : parent->window, action, "_Cancel", GTK_RESPONSE_CANCEL,
        request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    if (request.default_path) {
        const std::filesystem::path path(*request.default_path);
        if (request.save && path.has_parent_path()) {
            gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
        }
        if (request.save && path.has_filename())
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        if (!request.save) gtk_file_chooser_set_current_folder(chooser, path.c_str());
    }
    for (const auto& filter : request.filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, file_filter);
    }
    // The heap Reply is freed by file_dialog_response.
    g_signal_connect(dialog, "response", G_CALLBACK(file_dialog_response), new Reply(std::move(reply)));
    gtk_widget_show(dialog);
}

ShellResult GtkShell::open_url(std::string_view url) {
    // The desktop's handler for the address, started by GIO with no shell in between.
    GError* error = nullptr;
    const std::string address(url);
    // On failure GIO fills error, and its message goes into the returned text before the error is
    // freed.
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        std::string text = fmt::format("Failed to open URL {}: {}", address, error->message);
        g_error_free(error);
        return std::unexpected(std::move(text));
    }
    return {};
}

// Connects to the notification service on the first call, under the product name; if that fails
// the flag stays false, so the next call tries again. The notification has no icon, and the local
// reference is dropped right after showing it, whether or not showing succeeded.
ShellResult GtkShell::notify(std::string_view title, std::string_view body) {
    if (!notifications_ready_) {
        if (!notify_init(context_->product_name.c_str())) {
            return std::unexpected(std::string("Failed to reach the notification service"));
        }
        notifications_ready_ = true;
    }
    const std::string title_text(title);
    const std::string body_text(body);
    NotifyNotification* notification =
        notify_notification_new(title_text.c_str(), body_text.c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (!shown) {
        std::string text = fmt::format("Failed to show notification: {}", error->message);
        g_error_free(error);
        return std::unexpected(std::move(text));
    }
    return {};
}

void GtkShell::read_clipboard_text(Reply reply) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The request is asynchronous; the heap Reply goes to clipboard_text_received, which frees it.
    gtk_clipboard_request_text(clipboard, clipboard_text_received, new Reply(std::move(reply)));
}

void GtkShell::exit_process(int code) {
    // After the current dispatch, so that the page's answer leaves first.
    auto posted = post_to_main_thread([this, code] { quit(code); });
    // When the queue no longer accepts work (no main loop), the quit happens at once instead.
    if (!posted) quit(code);
}

// Starts a fresh copy of the running binary through /proc/self/exe, keeping every argument after
// argv[0]; for example, {"app","--x"} becomes {"/proc/self/exe","--x"}. The child inherits the
// working directory and environment. This process then exits with status 0 after the current
// dispatch, so for a short while both run.
ShellResult GtkShell::restart_process() {
    if (options_.command_line.empty())
        return std::unexpected(std::string("Failed to restart: no command line"));
    std::vector<gchar*> arguments;
    arguments.push_back(const_cast<gchar*>("/proc/self/exe"));
    for (std::size_t i = 1; i < options_.command_line.size(); ++i)
        arguments.push_back(const_cast<gchar*>(options_.command_line[i].c_str()));
    arguments.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, arguments.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
        std::string text = fmt::format("Failed to restart: {}", error->message);
        g_error_free(error);
        return std::unexpected(std::move(text));
    }
    exit_process(0);
    return {};
}

}  // namespace pelliquart::shell
