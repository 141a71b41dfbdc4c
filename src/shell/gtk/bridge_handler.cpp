// The bridge on the native side: reads each message a page posts, refuses documents that are not the
// application's own, routes shell operations through their checks and everything else to the command handler,
// and answers the page's promise on the main thread.
#include <fmt/format.h>

#include <memory>

#include "log/log.h"
#include "log/log_line.h"
#include "shell/bridge_rules.h"
#include "shell/gtk/gtk_shell_signals.h"
#include "shell/main_thread.h"

namespace pelliquart::shell {

namespace {

// Holds the page's reply handle until the answer is known; WebKit objects are touched, and released, on the
// main thread only.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    void answer(const Reply::Answer& answer) {
        if (!answer) {
            webkit_script_message_reply_return_error_message(reply_, answer.error().c_str());
            return;
        }
        // The page's bridge parses the text itself, so the value crosses as one string.
        JSCValue* value = jsc_value_new_string(context_, answer->c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

}  // namespace

gboolean GtkShellSignals::bridge_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer data) {
    auto* entry = static_cast<GtkShell::ShellWindow*>(data);
    entry->shell->handle_bridge_message(*entry, value, reply);
    return TRUE;
}

void GtkShell::handle_bridge_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    Reply answer =
        main_thread_reply(*this, std::make_unique<PendingReply>(reply, jsc_value_get_context(value)));

    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    if (text == nullptr) return answer.reject("Invalid bridge message: not a JSON text");
    auto message = parse_bridge_message(text);
    g_free(text);
    if (!message) return answer.reject(message.error());

    // Only the application's own documents may call the back end; every frame of a view is held to that
    // origin by the navigation policy, so the view's document decides.
    const char* uri = webkit_web_view_get_uri(window.view);
    if (uri == nullptr || !is_app_origin(uri)) {
        logging::warn("pelliquart_lib::shell", "Refused a bridge call from {}",
                      uri == nullptr ? std::string("(none)") : logging::bounded_log_text(uri));
        return answer.reject(foreign_origin_refusal(message->command));
    }

    if (is_shell_operation(message->command)) {
        return call_shell_operation(routing_, *this, message->command, message->arguments, window.label,
                                    CallContext::Local, std::move(answer));
    }
    Invocation invocation{std::move(message->command), std::move(message->arguments), window.label,
                          std::move(answer)};
    if (handler_ && handler_->invoke(invocation)) return;
    invocation.reply.reject(fmt::format("Command {} not found", invocation.command));
}

}  // namespace pelliquart::shell
