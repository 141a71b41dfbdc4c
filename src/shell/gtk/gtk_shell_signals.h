// The GObject signal handlers of the GTK shell: plain functions that find the shell through their user data.
// Private to src/shell/gtk.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_shell.h"

namespace pelliquart::shell {

// Being the shell's friend lets these static functions reach its private members; each must keep
// the exact C signature its signal or source expects, because G_CALLBACK casts hide a mismatch
// from the compiler.
struct GtkShellSignals {
    // As a GLib source callback, its gboolean answer decides whether the idle source stays
    // scheduled (TRUE) or is removed (FALSE).
    static gboolean drain_queue(gpointer shell);
    static void window_destroyed(GtkWidget* window, gpointer shell);
    static void view_close_requested(WebKitWebView* view, gpointer shell_window);
    // The gboolean answer tells WebKit whether the message was taken; a taken message is answered
    // through `reply`.
    static gboolean bridge_message(WebKitUserContentManager* manager, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer shell_window);
    static void scheme_request(WebKitURISchemeRequest* request, gpointer shell);
    // For the decide-policy signal, answering TRUE claims the decision, so WebKit's default
    // handling does not run.
    static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer shell_window);
    static WebKitWebView* refuse_new_view(WebKitWebView* view, WebKitNavigationAction* action, gpointer);
    static gboolean page_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                      WebKitHitTestResult* hit, gpointer);
    static void automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                   gpointer shell);
    static WebKitWebView* create_automation_view(WebKitAutomationSession* session, gpointer shell);
    static void automation_view_close_requested(WebKitWebView* view, gpointer window);
    static void visible_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer shell);
    static void page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer shell_window);
    static void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer shell_window);
    // Like drain_queue, these are GLib source callbacks: their gboolean answer keeps or removes
    // the source that called them.
    static gboolean quit_on_signal(gpointer shell);
    static gboolean run_ready_point(gpointer shell);
};

}  // namespace pelliquart::shell
