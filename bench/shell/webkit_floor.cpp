// The floor of the start-up figures: the smallest GTK + WebKitGTK program, one 300 x 300 window showing one
// inline page with a coloured block. What it takes from start to its first paint is what any page of ours
// costs before our own code runs. Usage: webkit_floor (quits on SIGTERM).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* page =
    "<!doctype html><html><body style=\"margin:0;background:#050507\">"
    "<div style=\"margin:110px auto;width:80px;height:80px;background:#636bff\"></div></body></html>";

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
