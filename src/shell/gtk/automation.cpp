// The automation mode for end-to-end tests under WebKitWebDriver: the context accepts a driver, the
// application's views are visible to it, and a view it asks for lives in a window of its own that is never
// shown. The pages load once the driver's session exists, so that a test sees start-up from its beginning.
#include "log/log.h"
#include "shell/gtk/gtk_shell_signals.h"

namespace pelliquart::shell {

void GtkShell::enable_automation() {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(GtkShellSignals::automation_started),
                     this);
}

void GtkShellSignals::automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell.context_->package_name.c_str());
    const auto& version = shell.context_->semantic_version;
    webkit_application_info_set_version(info, version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(GtkShellSignals::create_automation_view), data);
}

WebKitWebView* GtkShellSignals::create_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkShell*>(data)->create_automation_view();
}

WebKitWebView* GtkShell::create_automation_view() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "is-controlled-by-automation", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(view, "close", G_CALLBACK(GtkShellSignals::automation_view_close_requested), window);
    load_pages();
    return view;
}

void GtkShellSignals::automation_view_close_requested(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace pelliquart::shell
