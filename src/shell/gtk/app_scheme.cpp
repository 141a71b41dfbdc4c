// The application's own scheme and where a view may go: app:// requests are answered from the embedded files
// with their content type and, for documents, the security policy header; navigation never leaves app://.
#include <fmt/format.h>
#include <libsoup/soup.h>

#include "log/log.h"
#include "log/log_line.h"
#include "shell/bridge_rules.h"
#include "shell/gtk/gtk_shell_signals.h"

namespace pelliquart::shell {

namespace {

// Log target shared by the scheme and navigation messages.
constexpr std::string_view shell_target = "pelliquart_lib::shell";

}  // namespace

void GtkShellSignals::scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    // The user data must be the GtkShell, which serves the request.
    static_cast<GtkShell*>(data)->serve_scheme_request(request);
}

void GtkShell::serve_scheme_request(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // serve_asset gives either the body, its content type and an optional policy, or an error
    // message. Both carry debug lines, which are logged first either way.
    auto served = serve_asset(*context_->embedded_files, context_->security_policy, uri);
    const auto& lines = served ? served->debug_lines : served.error().debug_lines;
    for (const auto& line : lines)
        logging::debug(shell_target, "{}", line);
    if (!served) {
        logging::error(shell_target, "Failed to serve {}: {}", logging::bounded_log_text(uri),
                       logging::bounded_log_text(served.error().message));
        // A failed lookup finishes the request as a GIO not-found error that carries the message,
        // and then returns so that the request is not finished a second time.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    // The body moves to the heap so that GBytes can use its memory without a copy. The free
    // function deletes the string when the last reference to the bytes goes.
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    // The stream holds its own reference to the bytes, and the request keeps what it needs of the
    // response. The three unrefs at the end only drop this function's references.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    if (served->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    served->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean GtkShellSignals::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    // The user data is the window entry, which leads to its shell.
    auto* entry = static_cast<GtkShell::ShellWindow*>(data);
    return entry->shell->decide_policy(*entry, decision, static_cast<int>(type));
}

bool GtkShell::decide_policy(ShellWindow&, WebKitPolicyDecision* decision, int type) {
    const auto kind = static_cast<WebKitPolicyDecisionType>(type);
    if (kind != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        kind != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // False leaves the decision to WebKit; true means it was used or ignored here.
        return false;  // responses keep WebKit's own handling
    }
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri == nullptr ? std::string() : std::string(uri);

    const auto verdict = decide_navigation(target);
    // Only navigations within the app origin are loaded; a new-window request, even to an app
    // page, is ignored, so no second view opens.
    if (verdict == NavigationDecision::Load && kind == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return true;
    }
    webkit_policy_decision_ignore(decision);
    // A request without a URI becomes an empty target, has no scheme, and is blocked here.
    if (verdict != NavigationDecision::OpenExternally) {
        logging::warn(shell_target, "Blocked navigation to {}", logging::bounded_log_text(target));
        return true;
    }
    // The URL opener's own scopes decide, as for a page's open_url call.
    OperationScopes scopes;
    // Only the global scope list under "opener" is checked; when there is none, the scope list
    // stays empty.
    if (auto global = context_->allowed_operations.global_scopes.find("opener");
        global != context_->allowed_operations.global_scopes.end()) {
        scopes.scopes.push_back(global->second);
    }
    if (auto allowed = check_url_in_scopes(scopes, target); !allowed) {
        logging::warn(shell_target, "{}", logging::bounded_log_text(allowed.error()));
        return true;
    }
    // An open that fails is only logged; the decision was already ignored, so the view stays on
    // its page either way.
    if (auto opened = open_url(target); !opened)
        logging::warn(shell_target, "{}", logging::bounded_log_text(opened.error()));
    return true;
}

}  // namespace pelliquart::shell
