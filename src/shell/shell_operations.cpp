/*
 * Turns page commands into shell operations. call_shell_operation first has check_operation, given
 * the allowed set, the name, the calling window and the call context, either refuse the call or
 * yield its scopes; it then finds the name in a fixed table and calls its handler with a Call
 * bundling the name, the argument object, the window and the scopes. Each handler reads its
 * arguments through small readers that build the page's error texts, then answers the reply itself
 * or hands it to ShellFacilities, which answers later. File dialogs wrap their reply so that the
 * paths the user chose are registered in the dialog path registry, against which write_text_file
 * later checks its path.
 */
#include "shell/shell_operations.h"

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "log/log.h"
#include "log/log_line.h"
#include "model/json_value_source.h"
#include "shell/bridge_rules.h"

namespace pelliquart::shell {

namespace {

using Json = nlohmann::json;

// Holds views and a reference into the caller's data, so a Call is only valid while the handler it
// is passed to runs.
struct Call {
    std::string_view name;
    const Json& arguments;
    std::string_view window;
    OperationScopes scopes;
};

template <class T>
using Read = std::expected<T, std::string>;

std::string missing_key(const Call& call, std::string_view key) {
    // For example plugin:fs|write_text_file called without "path" gives "command
    // plugin:fs|write_text_file missing required key path".
    return fmt::format("command {} missing required key {}", call.name, key);
}

std::string invalid_key(const Call& call, std::string_view key, std::string_view expected) {
    return fmt::format("invalid args `{}` for command `{}`: expected {}", key, call.name, expected);
}

// Options may come as one object under "options" or as the arguments themselves.
const Json& options_of(const Call& call) {
    const auto options = call.arguments.find("options");
    // An "options" key holding anything but an object is ignored and the arguments themselves are
    // read.
    if (options != call.arguments.end() && options->is_object()) return *options;
    return call.arguments;
}

Read<std::string> required_text(const Call& call, const Json& object, std::string_view key) {
    const auto value = object.find(key);
    if (value == object.end()) return std::unexpected(missing_key(call, key));
    // Unlike optional_text, a null value counts as present here and is refused as not a string.
    if (!value->is_string()) return std::unexpected(invalid_key(call, key, "a string"));
    return value->get<std::string>();
}

Read<std::optional<std::string>> optional_text(const Call& call, const Json& object, std::string_view key) {
    const auto value = object.find(key);
    // Absent and null both read as no text, so the caller's default applies.
    if (value == object.end() || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return std::unexpected(invalid_key(call, key, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

Read<bool> optional_flag(const Call& call, const Json& object, std::string_view key) {
    const auto value = object.find(key);
    // Absent or null reads as false.
    if (value == object.end() || value->is_null()) return false;
    if (!value->is_boolean()) return std::unexpected(invalid_key(call, key, "a boolean"));
    return value->get<bool>();
}

// The payload of an emitted event as JSON text; absent means null. Writing a value walks it recursively, so a
// payload nested deeper than any JSON text we read is refused instead.
std::expected<std::string, std::string> payload_text(const Json& object) {
    const auto payload = object.find("payload");
    // An absent payload and a null one both end up as the text null.
    if (payload == object.end()) return std::string("null");
    if (json_depth(*payload) > max_json_depth) return std::unexpected(std::string(payload_too_deep));
    // Compact output with no indent; with the replace handler, invalid UTF-8 in strings becomes
    // U+FFFD instead of making dump throw.
    return payload->dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool valid_event_name(std::string_view name) {
    // An empty name is refused; for example "app:ready/1" passes and "app ready" fails on its
    // space.
    if (name.empty()) return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

Read<std::string> event_name(const Call& call) {
    auto name = required_text(call, call.arguments, "event");
    if (!name) return name;
    if (!valid_event_name(*name)) {
        return std::unexpected(
            std::string("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`"));
    }
    return name;
}

void answer_result(Reply& reply, const ShellResult& result) {
    if (!result) {
        reply.reject(result.error());
        return;
    }
    // Success answers the JSON text null.
    reply.resolve("null");
}

void answer_json(Reply& reply, const Json& value) {
    reply.resolve(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

using Handler = std::function<void(const OperationRouting&, ShellFacilities&, const Call&, Reply&)>;

Handler window_handler(WindowOperation operation) {
    return [operation](const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
        // The page-side window functions name their window; a call without one means the caller's own.
        auto label = optional_text(call, call.arguments, "label");
        if (!label) return reply.reject(label.error());
        // An absent or null label falls back to the caller's own window; the operation's JSON
        // result is the answer.
        auto result = facilities.window_operation(label->value_or(std::string(call.window)), operation);
        if (!result) return reply.reject(result.error());
        answer_json(reply, *result);
    };
}

// `value` says whether the window goes fullscreen (true) or back (false).
Handler fullscreen_handler() {
    return [](const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
        auto label = optional_text(call, call.arguments, "label");
        if (!label) return reply.reject(label.error());
        // An absent or null value reads as false, which leaves fullscreen.
        auto fullscreen = optional_flag(call, call.arguments, "value");
        if (!fullscreen) return reply.reject(fullscreen.error());
        const auto operation =
            *fullscreen ? WindowOperation::EnterFullscreen : WindowOperation::ExitFullscreen;
        auto result = facilities.window_operation(label->value_or(std::string(call.window)), operation);
        if (!result) return reply.reject(result.error());
        answer_json(reply, *result);
    };
}

Handler identity_handler(std::string AppIdentity::*member) {
    return [member](const OperationRouting& routing, ShellFacilities&, const Call&, Reply& reply) {
        // The member's string converts to a JSON string, so plugin:app|version answers the version
        // quoted, as JSON text.
        answer_json(reply, routing.identity.*member);
    };
}

Read<MessageLevel> message_level(const Call& call, const Json& options) {
    auto kind = optional_text(call, options, "kind");
    if (!kind) return std::unexpected(kind.error());
    // An absent or null kind, or "info", means Info; any text other than the three is refused.
    if (!*kind || **kind == "info") return MessageLevel::Info;
    if (**kind == "warning") return MessageLevel::Warning;
    if (**kind == "error") return MessageLevel::Error;
    return std::unexpected(invalid_key(call, "kind", "\"info\", \"warning\" or \"error\""));
}

Handler message_dialog_handler(MessageDialogKind kind) {
    return [kind](const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
        const Json& options = options_of(call);
        MessageDialogRequest request;
        request.kind = kind;
        // The message is read from the arguments when they have one, else from the options object.
        auto message =
            required_text(call, call.arguments.contains("message") ? call.arguments : options, "message");
        auto title = optional_text(call, options, "title");
        auto level = message_level(call, options);
        auto ok_label = optional_text(call, options, "okLabel");
        auto cancel_label = optional_text(call, options, "cancelLabel");
        // All five reads are made before any is checked, and the first failure in the order
        // message, title, kind, okLabel, cancelLabel is the one the page gets.
        for (const std::string* error :
             {message ? nullptr : &message.error(), title ? nullptr : &title.error(),
              level ? nullptr : &level.error(), ok_label ? nullptr : &ok_label.error(),
              cancel_label ? nullptr : &cancel_label.error()}) {
            if (error != nullptr) return reply.reject(*error);
        }
        request.message = std::move(*message);
        // No title becomes an empty title; the button labels stay optional.
        request.title = title->value_or("");
        request.level = *level;
        request.ok_label = std::move(*ok_label);
        request.cancel_label = std::move(*cancel_label);
        // The reply moves to the facilities, which answer it from then on; this handler no longer
        // holds it.
        facilities.message_dialog(call.window, std::move(request), std::move(reply));
    };
}

Read<std::vector<FileFilter>> file_filters(const Call& call, const Json& options) {
    std::vector<FileFilter> filters;
    const auto list = options.find("filters");
    // No filters, or null, means an empty list rather than an error.
    if (list == options.end() || list->is_null()) return filters;
    const auto invalid = [&] {
        return std::unexpected(invalid_key(call, "filters", "a list of {name, extensions}"));
    };
    if (!list->is_array()) return invalid();
    // One bad entry or extension refuses the whole list; for example {"name": "Text",
    // "extensions": ["txt"]} is a valid entry.
    for (const auto& entry : *list) {
        if (!entry.is_object()) return invalid();
        const auto name = entry.find("name");
        const auto extensions = entry.find("extensions");
        if (name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array())
            return invalid();
        FileFilter filter{name->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) return invalid();
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// What the user picks in a file dialog becomes reachable by the file operations that follow.
Reply registering_reply(DialogPathRegistry& registry, Reply reply) {
    // Reply is move-only but its callback must be copyable, so the page's reply is kept behind a
    // shared pointer; if the wrapper is dropped unanswered, its dropped-text rejection still
    // reaches the inner reply through this callback.
    auto inner = std::make_shared<Reply>(std::move(reply));
    return Reply([&registry, inner](Reply::Answer answer) {
        if (answer) {
            // Parsing without exceptions turns bad text into a discarded value, neither string nor
            // array, so nothing is registered; error answers skip registration entirely.
            const auto chosen = Json::parse(*answer, nullptr, false);
            if (chosen.is_string()) registry.add(chosen.get<std::string>());
            if (chosen.is_array()) {
                for (const auto& path : chosen) {
                    if (path.is_string()) registry.add(path.get<std::string>());
                }
            }
        }
        // Paths are registered before the page gets the answer, so a write it makes right after
        // finds them in the registry.
        inner->answer(std::move(answer));
    });
}

// Where a dialog opens: where the page proposed when that names a folder; else the folder of the user's last
// choice, else the home folder, never the process's working folder, which the desktop's launcher picked and
// the dialog would otherwise show. A save dialog's proposal is a file (a bare name is proposed in that
// folder), an open dialog's a folder.
std::string dialog_start_path(const std::optional<std::string>& proposed,
                              const DialogPathRegistry& dialog_paths,
                              const std::filesystem::path& home_folder) {
    const std::filesystem::path path(proposed.value_or(""));
    // An absolute proposal is used as it stands.
    if (path.is_absolute()) return path.string();
    const auto last_folder = dialog_paths.last_folder();
    // A relative proposal is joined to the last folder, else home: "notes.txt" with last folder
    // /home/u/docs gives /home/u/docs/notes.txt; no proposal joins an empty path, giving the
    // folder with a trailing separator.
    return ((last_folder.empty() ? home_folder : last_folder) / path).string();
}

Handler file_dialog_handler(bool save) {
    return [save](const OperationRouting& routing, ShellFacilities& facilities, const Call& call,
                  Reply& reply) {
        const Json& options = options_of(call);
        auto title = optional_text(call, options, "title");
        if (!title) return reply.reject(title.error());
        auto default_path = optional_text(call, options, "defaultPath");
        if (!default_path) return reply.reject(default_path.error());
        auto filters = file_filters(call, options);
        if (!filters) return reply.reject(filters.error());
        auto multiple = optional_flag(call, options, "multiple");
        if (!multiple) return reply.reject(multiple.error());
        auto directory = optional_flag(call, options, "directory");
        if (!directory) return reply.reject(directory.error());
        // A save dialog never allows multiple picks or folder picks, whatever the page asked.
        FileDialogRequest request{save,
                                  title->value_or(""),
                                  dialog_start_path(*default_path, routing.dialog_paths, routing.home_folder),
                                  std::move(*filters),
                                  !save && *multiple,
                                  !save && *directory};
        facilities.file_dialog(call.window, std::move(request),
                               registering_reply(routing.dialog_paths, std::move(reply)));
    };
}

void write_text_file(const OperationRouting& routing, ShellFacilities&, const Call& call, Reply& reply) {
    auto path = required_text(call, call.arguments, "path");
    if (!path) return reply.reject(path.error());
    auto contents = required_text(call, call.arguments, "contents");
    if (!contents) return reply.reject(contents.error());
    // The path is refused unless check_file_in_scope accepts it against the dialog path registry,
    // and this runs before the file is opened or truncated.
    if (auto allowed = check_file_in_scope(routing.dialog_paths, *path); !allowed) {
        return reply.reject(allowed.error());
    }
    // Binary mode writes the contents byte for byte; trunc replaces whatever the file held before.
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    if (!file) return reply.reject(fmt::format("Failed to open {} for writing", *path));
    file.write(contents->data(), static_cast<std::streamsize>(contents->size()));
    // Closing before the check makes a failed final flush show as a write failure.
    file.close();
    if (!file) return reply.reject(fmt::format("Failed to write {}", *path));
    reply.resolve("null");
}

void open_url(const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
    auto url = required_text(call, call.arguments, "url");
    if (!url) return reply.reject(url.error());
    // The scopes check runs first; the system preferences scheme is then refused outright.
    if (auto allowed = check_url_in_scopes(call.scopes, *url); !allowed) return reply.reject(allowed.error());
    if (url->starts_with("x-apple.systempreferences:")) {
        // The text is used as a format string with the URL as its one argument; fmt::runtime skips
        // the compile-time format check.
        return reply.reject(fmt::format(fmt::runtime(no_system_settings_text), *url));
    }
    answer_result(reply, facilities.open_url(*url));
}

void listen(const OperationRouting&, ShellFacilities&, const Call& call, Reply& reply) {
    auto name = event_name(call);
    if (!name) return reply.reject(name.error());
    const auto handler = call.arguments.find("handler");
    if (handler == call.arguments.end()) return reply.reject(missing_key(call, "handler"));
    // The integer handler id is echoed back as the answer.
    if (!handler->is_number_integer()) return reply.reject(invalid_key(call, "handler", "an integer"));
    // Every window receives every event; the page keeps its own listeners, so the grant is the whole work.
    answer_json(reply, *handler);
}

void unlisten(const OperationRouting&, ShellFacilities&, const Call& call, Reply& reply) {
    auto name = event_name(call);
    if (!name) return reply.reject(name.error());
    // Only the name is validated before the null answer.
    reply.resolve("null");
}

void emit(const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
    auto name = event_name(call);
    if (!name) return reply.reject(name.error());
    auto payload = payload_text(call.arguments);
    if (!payload) return reply.reject(payload.error());
    // No window label is passed here; emit_to below passes the label it reads.
    answer_result(reply, facilities.emit_event(std::nullopt, *name, *payload));
}

void emit_to(const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
    auto name = event_name(call);
    if (!name) return reply.reject(name.error());
    const auto target = call.arguments.find("target");
    std::optional<std::string> label;
    // The target may be a label string or an object with a string "label", such as {"label":
    // "main"}; any other form, or none, is refused below.
    if (target != call.arguments.end() && target->is_string()) label = target->get<std::string>();
    if (target != call.arguments.end() && target->is_object()) {
        const auto inner = target->find("label");
        if (inner != target->end() && inner->is_string()) label = inner->get<std::string>();
    }
    if (!label) return reply.reject(invalid_key(call, "target", "a window label"));
    auto payload = payload_text(call.arguments);
    if (!payload) return reply.reject(payload.error());
    answer_result(reply, facilities.emit_event(*label, *name, *payload));
}

void notify(const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
    // Read through options_of, so both {"title": "Hi"} and {"options": {"title": "Hi"}} are
    // accepted.
    const Json& options = options_of(call);
    auto title = required_text(call, options, "title");
    if (!title) return reply.reject(title.error());
    auto body = optional_text(call, options, "body");
    if (!body) return reply.reject(body.error());
    // The title is required; a missing or null body is sent as empty text.
    answer_result(reply, facilities.notify(*title, body->value_or("")));
}

void permission_granted(const OperationRouting&, ShellFacilities&, const Call&, Reply& reply) {
    // Always granted, in line with permission_state below.
    reply.resolve("true");
}

// Notifications need no permission on a Linux desktop.
void permission_state(const OperationRouting&, ShellFacilities&, const Call&, Reply& reply) {
    reply.resolve("\"granted\"");
}

// Levels as the page-side logging binding numbers them: 1 trace up to 5 error.
Read<logging::LogLevel> page_log_level(const Call& call) {
    const auto level = call.arguments.find("level");
    if (level == call.arguments.end()) return std::unexpected(missing_key(call, "level"));
    if (level->is_number_integer()) {
        // Integers 1 to 5 map in order; 0, 6, a fraction or a text such as "info" fall through to
        // the refusal.
        switch (level->get<int>()) {
            case 1:
                return logging::LogLevel::Trace;
            case 2:
                return logging::LogLevel::Debug;
            case 3:
                return logging::LogLevel::Info;
            case 4:
                return logging::LogLevel::Warn;
            case 5:
                return logging::LogLevel::Error;
            default:
                break;
        }
    }
    return std::unexpected(invalid_key(call, "level", "a level from 1 (trace) to 5 (error)"));
}

void page_log(const OperationRouting&, ShellFacilities&, const Call& call, Reply& reply) {
    auto level = page_log_level(call);
    if (!level) return reply.reject(level.error());
    auto message = required_text(call, call.arguments, "message");
    if (!message) return reply.reject(message.error());
    auto location = optional_text(call, call.arguments, "location");
    if (!location) return reply.reject(location.error());
    // Page text could otherwise forge whole log lines of its own.
    const std::string target =
        *location ? "webview:" + logging::bounded_log_text(**location) : std::string("webview");
    // With a location such as main.js:10 the target reads webview:main.js:10, the location bounded
    // like the message.
    logging::write(*level, target, "{}", logging::bounded_log_text(*message));
    reply.resolve("null");
}

void read_text(const OperationRouting&, ShellFacilities& facilities, const Call&, Reply& reply) {
    // The clipboard facility takes the reply and answers it itself.
    facilities.read_clipboard_text(std::move(reply));
}

void exit_process(const OperationRouting&, ShellFacilities& facilities, const Call& call, Reply& reply) {
    int code = 0;
    // An absent or null code means 0; a non-integer code is refused before anything exits.
    if (const auto value = call.arguments.find("code"); value != call.arguments.end() && !value->is_null()) {
        if (!value->is_number_integer()) return reply.reject(invalid_key(call, "code", "an integer"));
        code = value->get<int>();
    }
    // The reply is answered before exit_process is called, so the page has its answer even if that
    // call never returns.
    reply.resolve("null");
    facilities.exit_process(code);
}

void restart_process(const OperationRouting&, ShellFacilities& facilities, const Call&, Reply& reply) {
    answer_result(reply, facilities.restart_process());
}

void updater_unavailable(const OperationRouting&, ShellFacilities&, const Call&, Reply& reply) {
    // Every updater command is refused with the same text.
    reply.reject(std::string(updater_unavailable_text));
}

const std::map<std::string_view, Handler>& handlers() {
    // Built once on first use as a function-local static; the keys view string literals. Several
    // names share a handler, such as notify and show, or toggle_maximize and
    // internal_toggle_maximize.
    static const std::map<std::string_view, Handler> table = {
        {"plugin:app|version", identity_handler(&AppIdentity::version)},
        {"plugin:app|name", identity_handler(&AppIdentity::name)},
        {"plugin:app|identifier", identity_handler(&AppIdentity::identifier)},
        {"plugin:app|shell_version", identity_handler(&AppIdentity::shell_version)},
        {"plugin:event|listen", listen},
        {"plugin:event|unlisten", unlisten},
        {"plugin:event|emit", emit},
        {"plugin:event|emit_to", emit_to},
        {"plugin:window|start_dragging", window_handler(WindowOperation::StartDragging)},
        {"plugin:window|close", window_handler(WindowOperation::Close)},
        {"plugin:window|minimize", window_handler(WindowOperation::Minimize)},
        {"plugin:window|maximize", window_handler(WindowOperation::Maximize)},
        {"plugin:window|toggle_maximize", window_handler(WindowOperation::ToggleMaximize)},
        {"plugin:window|internal_toggle_maximize", window_handler(WindowOperation::ToggleMaximize)},
        {"plugin:window|is_maximized", window_handler(WindowOperation::IsMaximized)},
        {"plugin:window|is_minimized", window_handler(WindowOperation::IsMinimized)},
        {"plugin:window|is_visible", window_handler(WindowOperation::IsVisible)},
        {"plugin:window|is_focused", window_handler(WindowOperation::IsFocused)},
        {"plugin:window|is_decorated", window_handler(WindowOperation::IsDecorated)},
        {"plugin:window|is_resizable", window_handler(WindowOperation::IsResizable)},
        {"plugin:window|is_always_on_top", window_handler(WindowOperation::IsAlwaysOnTop)},
        {"plugin:window|is_closable", window_handler(WindowOperation::IsClosable)},
        {"plugin:window|is_maximizable", window_handler(WindowOperation::IsMaximizable)},
        {"plugin:window|is_minimizable", window_handler(WindowOperation::IsMinimizable)},
        {"plugin:window|is_enabled", window_handler(WindowOperation::IsEnabled)},
        {"plugin:window|is_fullscreen", window_handler(WindowOperation::IsFullscreen)},
        {"plugin:window|set_fullscreen", fullscreen_handler()},
        {"plugin:window|title", window_handler(WindowOperation::Title)},
        {"plugin:window|inner_size", window_handler(WindowOperation::InnerSize)},
        {"plugin:window|outer_size", window_handler(WindowOperation::OuterSize)},
        {"plugin:window|scale_factor", window_handler(WindowOperation::ScaleFactor)},
        {"plugin:dialog|message", message_dialog_handler(MessageDialogKind::Message)},
        {"plugin:dialog|ask", message_dialog_handler(MessageDialogKind::Ask)},
        {"plugin:dialog|confirm", message_dialog_handler(MessageDialogKind::Confirm)},
        {"plugin:dialog|save", file_dialog_handler(true)},
        {"plugin:dialog|open", file_dialog_handler(false)},
        {"plugin:fs|write_text_file", write_text_file},
        {"plugin:opener|open_url", open_url},
        {"plugin:notification|notify", notify},
        {"plugin:notification|show", notify},
        {"plugin:notification|is_permission_granted", permission_granted},
        {"plugin:notification|request_permission", permission_state},
        {"plugin:notification|permission_state", permission_state},
        {"plugin:log|log", page_log},
        {"plugin:clipboard-manager|read_text", read_text},
        {"plugin:process|exit", exit_process},
        {"plugin:process|restart", restart_process},
        {"plugin:updater|check", updater_unavailable},
        {"plugin:updater|download", updater_unavailable},
        {"plugin:updater|download_and_install", updater_unavailable},
        {"plugin:updater|install", updater_unavailable},
    };
    return table;
}

}  // namespace

void call_shell_operation(const OperationRouting& routing, ShellFacilities& facilities, std::string_view name,
                          const nlohmann::json& arguments, std::string_view window, CallContext context,
                          Reply reply) {
    auto scopes = check_operation(routing.allowed, name, window, context);
    // A refusal from check_operation answers first, so a name that is not allowed never reaches
    // the lookup; the scopes it grants go into the Call.
    if (!scopes) return reply.reject(scopes.error());
    const auto handler = handlers().find(name);
    // Granted, but not something this shell does: the same answer as any unknown name.
    if (handler == handlers().end()) return reply.reject(unknown_command_refusal(name));
    // Static so that the Call's reference to it outlives this statement; arguments that are not an
    // object, such as null or an array, are read as an empty object.
    static const Json no_arguments = Json::object();
    const Call call{name, arguments.is_object() ? arguments : no_arguments, window, std::move(*scopes)};
    // The reply is local to this call: a handler that neither answers nor moves it leaves it to
    // the Reply destructor, which rejects it with the dropped text.
    handler->second(routing, facilities, call, reply);
}

}  // namespace pelliquart::shell
