// The bridge on the native side: reads each message a page posts (one text, or a text in parts of which the
// view keeps the unchanged ones), refuses documents that are not the application's own, routes shell
// operations through their checks and everything else to the command handler, and answers the page's promise
// on the main thread.
#include <fmt/format.h>

#include <cmath>
#include <memory>

#include "log/log.h"
#include "log/log_line.h"
#include "model/utf8.h"
#include "shell/bridge_rules.h"
#include "shell/gtk/gtk_shell_signals.h"
#include "shell/main_thread.h"

namespace pelliquart::shell {

namespace {

// Holds the page's reply handle until the answer is known; WebKit objects are touched, and released, on the
// main thread only. Once the bridge has closed (the views are gone) an answer is dropped.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
                 std::shared_ptr<const bool> bridge_open)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          bridge_open_(std::move(bridge_open)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    void answer(const Reply::Answer& answer) {
        if (!*bridge_open_) return;
        // WebKit takes the text as UTF-8, and ill-formed bytes in it would not reach the page as a text it can
        // parse: whatever put them there, the page gets the answer with U+FFFD in their place.
        if (!answer) {
            webkit_script_message_reply_return_error_message(reply_, valid_utf8(answer.error()).c_str());
            return;
        }
        // The page's bridge parses the text itself, so the value crosses as one string.
        std::string repaired;
        const std::string& text = is_utf8(*answer) ? *answer : (repaired = utf8_text(*answer));
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::shared_ptr<const bool> bridge_open_;
};

// The largest id a page's number holds exactly.
constexpr double largest_piece_id = 9007199254740991.0;

std::string value_text(JSCValue* value) {
    gchar* text = jsc_value_to_string(value);
    std::string copy = text == nullptr ? std::string() : std::string(text);
    g_free(text);
    return copy;
}

std::optional<PieceId> read_piece_id(JSCValue* value) {
    if (!jsc_value_is_number(value)) return std::nullopt;
    const double number = jsc_value_to_double(value);
    if (!(number >= 0 && number <= largest_piece_id) || std::trunc(number) != number) return std::nullopt;
    return static_cast<PieceId>(number);
}

// The members of a list, each handed to `read`; false when the value is no list or `read` refuses one.
template <typename Read>
bool read_list(JSCValue* list, Read read) {
    if (!jsc_value_is_array(list)) return false;
    JSCValue* length_value = jsc_value_object_get_property(list, "length");
    const auto length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (gint32 index = 0; index < length; ++index) {
        JSCValue* member = jsc_value_object_get_property_at_index(list, static_cast<guint>(index));
        const bool read_one = read(member);
        g_object_unref(member);
        if (!read_one) return false;
    }
    return true;
}

// The member `name` of a message object, or none when it is absent or undefined.
JSCValue* member_of(JSCValue* message, const char* name) {
    if (!jsc_value_object_has_property(message, name)) return nullptr;
    JSCValue* member = jsc_value_object_get_property(message, name);
    if (jsc_value_is_undefined(member)) {
        g_object_unref(member);
        return nullptr;
    }
    return member;
}

// Reads a message in parts: {reset?: true, drop?: [id], keep?: [[id, text]], text?: [text or id]}.
std::expected<PieceMessage, std::string> read_piece_message(JSCValue* value) {
    PieceMessage message;
    const auto refuse = [](std::string_view what) {
        return std::unexpected(fmt::format("Invalid bridge message: {}", what));
    };
    if (JSCValue* reset = member_of(value, "reset")) {
        const bool boolean = jsc_value_is_boolean(reset);
        message.reset = boolean && jsc_value_to_boolean(reset);
        g_object_unref(reset);
        if (!boolean) return refuse("\"reset\" must be a boolean");
    }
    if (JSCValue* drop = member_of(value, "drop")) {
        const bool read = read_list(drop, [&](JSCValue* member) {
            const auto id = read_piece_id(member);
            if (id) message.drop.push_back(*id);
            return id.has_value();
        });
        g_object_unref(drop);
        if (!read) return refuse("\"drop\" must be a list of piece ids");
    }
    if (JSCValue* keep = member_of(value, "keep")) {
        const bool read = read_list(keep, [&](JSCValue* pair) {
            if (!jsc_value_is_array(pair)) return false;
            JSCValue* id_value = jsc_value_object_get_property_at_index(pair, 0);
            JSCValue* text_value = jsc_value_object_get_property_at_index(pair, 1);
            const auto id = read_piece_id(id_value);
            const bool text = jsc_value_is_string(text_value);
            if (id && text) message.keep.emplace_back(*id, value_text(text_value));
            g_object_unref(id_value);
            g_object_unref(text_value);
            return id && text;
        });
        g_object_unref(keep);
        if (!read) return refuse("\"keep\" must be a list of [piece id, text] pairs");
    }
    if (JSCValue* text = member_of(value, "text")) {
        std::vector<TextPart> parts;
        const bool read = read_list(text, [&](JSCValue* part) {
            if (jsc_value_is_string(part)) {
                parts.emplace_back(value_text(part));
                return true;
            }
            const auto id = read_piece_id(part);
            if (id) parts.emplace_back(*id);
            return id.has_value();
        });
        g_object_unref(text);
        if (!read) return refuse("\"text\" must be a list of texts and piece ids");
        message.text = std::move(parts);
    }
    return message;
}

}  // namespace

gboolean GtkShellSignals::bridge_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer data) {
    auto* entry = static_cast<GtkShell::ShellWindow*>(data);
    entry->shell->handle_bridge_message(*entry, value, reply);
    return TRUE;
}

// Only the application's own documents may call the back end; every frame of a view is held to that origin by
// the navigation policy, so the view's document decides.
bool GtkShell::from_app_origin(const ShellWindow& window) {
    const char* uri = webkit_web_view_get_uri(window.view);
    if (uri != nullptr && is_app_origin(uri)) return true;
    logging::warn("pelliquart_lib::shell", "Refused a bridge call from {}",
                  uri == nullptr ? std::string("(none)") : logging::bounded_log_text(uri));
    return false;
}

void GtkShell::handle_bridge_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    Reply answer = main_thread_reply(
        *this, std::make_unique<PendingReply>(reply, jsc_value_get_context(value), bridge_open_));

    std::string text;
    std::optional<PieceMessage> pieces;
    if (jsc_value_is_string(value)) {
        text = value_text(value);
    } else if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
        auto read = read_piece_message(value);
        if (!read) return answer.reject(read.error());
        auto joined = window.pieces.join(*read);
        if (!joined) return answer.reject(joined.error());
        if (!read->text) {
            if (!from_app_origin(window)) return answer.reject(foreign_origin_refusal(keep_pieces_name));
            window.pieces.apply(std::move(*read));
            return answer.resolve("null");
        }
        text = std::move(*joined);
        pieces = std::move(*read);
    } else {
        return answer.reject("Invalid bridge message: not a JSON text");
    }
    auto message = parse_bridge_message(text);
    text = std::string();
    if (!message) return answer.reject(message.error());

    if (!from_app_origin(window)) return answer.reject(foreign_origin_refusal(message->command));
    // Kept only once the message is accepted: a refused one leaves the view's pieces as they were.
    if (pieces) window.pieces.apply(std::move(*pieces));

    if (is_shell_operation(message->command)) {
        return call_shell_operation(routing_, *this, message->command, message->arguments, window.label,
                                    CallContext::Local, std::move(answer));
    }
    Invocation invocation{std::move(message->command), std::move(message->arguments), window.label,
                          std::move(answer)};
    if (handler_ && handler_->invoke(invocation)) return;
    invocation.reply.reject(unknown_command_refusal(invocation.command));
}

}  // namespace pelliquart::shell
