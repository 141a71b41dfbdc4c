// A small GTK 4 application for the accessibility tests: a header bar (its own title bar, as GTK 4
// applications draw them), a text field without a name and a button that counts its clicks. GTK 4 answers
// positions relative to its window, so its window is placed away from the screen's corner ("--at X Y", 320
// 240 by default), where that differs from the screen. "--second-window" opens a second window of the same
// process ("GTK 4 fixture 2", with a button "Other") beside it, as applications with two windows have. Once
// shown it prints "ready <window> <field x> <field y> <button x> <button y>" (centres in screen pixels), then
// one line per change: "text <text>", "clicks <count>".
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fixture {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* button = nullptr;
    int x = 320;
    int y = 240;
    int clicks = 0;
    bool announced = false;
    bool second_window = false;
};

Window xid_of(GtkWidget* window) {
    return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
}

Display* display_of(GtkWidget* window) {
    return gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
}

// The widget's centre on the screen: where the surface lies on the root window, where the window's own
// drawing starts inside the surface (past its shadow), and where the widget lies in the window.
void centre_on_screen(Fixture& fixture, GtkWidget* widget, int* x, int* y) {
    Display* display = display_of(fixture.window);
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, xid_of(fixture.window), DefaultRootWindow(display), 0, 0, &root_x, &root_y,
                          &child);
    double shadow_x = 0;
    double shadow_y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(fixture.window), &shadow_x, &shadow_y);
    graphene_point_t centre = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(widget)) / 2,
                                                  float(gtk_widget_get_height(widget)) / 2);
    graphene_point_t in_window;
    if (!gtk_widget_compute_point(widget, fixture.window, &centre, &in_window)) in_window = centre;
    *x = root_x + int(shadow_x) + int(in_window.x);
    *y = root_y + int(shadow_y) + int(in_window.y);
}

gboolean announce(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    if (fixture->announced) return G_SOURCE_REMOVE;
    // The first frames come before the layout.
    if (gtk_widget_get_width(fixture->button) <= 0 || !gtk_widget_get_mapped(fixture->window))
        return G_SOURCE_CONTINUE;
    fixture->announced = true;
    int entry_x = 0;
    int entry_y = 0;
    int button_x = 0;
    int button_y = 0;
    centre_on_screen(*fixture, fixture->entry, &entry_x, &entry_y);
    centre_on_screen(*fixture, fixture->button, &button_x, &button_y);
    std::printf("ready %lu %d %d %d %d\n", static_cast<unsigned long>(xid_of(fixture->window)), entry_x,
                entry_y, button_x, button_y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Placed before it is first shown: no window manager needs to be asked.
void on_realize(GtkWidget* window, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    XMoveWindow(display_of(window), xid_of(window), fixture->x, fixture->y);
}

void on_changed(GtkEditable* editable, gpointer) {
    std::printf("text %s\n", gtk_editable_get_text(editable));
    std::fflush(stdout);
}

void on_clicked(GtkButton*, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    std::printf("clicks %d\n", ++fixture->clicks);
    std::fflush(stdout);
}

void on_activate(GtkApplication* application, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    fixture->window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(fixture->window), "GTK 4 fixture");
    gtk_window_set_default_size(GTK_WINDOW(fixture->window), 360, 160);
    gtk_window_set_titlebar(GTK_WINDOW(fixture->window), gtk_header_bar_new());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    fixture->entry = gtk_entry_new();
    fixture->button = gtk_button_new_with_label("Count");
    // As the buttons of real applications have: it also puts the button on the accessibility bus, where GTK
    // 4.8 lists a widget only once something about it was announced.
    gtk_widget_set_tooltip_text(fixture->button, "Counts its clicks");
    gtk_box_append(GTK_BOX(box), fixture->entry);
    gtk_box_append(GTK_BOX(box), fixture->button);
    gtk_window_set_child(GTK_WINDOW(fixture->window), box);
    g_signal_connect(fixture->entry, "changed", G_CALLBACK(on_changed), nullptr);
    g_signal_connect(fixture->button, "clicked", G_CALLBACK(on_clicked), fixture);
    g_signal_connect(fixture->window, "realize", G_CALLBACK(on_realize), fixture);
    gtk_widget_add_tick_callback(fixture->window, announce, fixture, nullptr);
    gtk_window_present(GTK_WINDOW(fixture->window));
    if (fixture->second_window) {
        GtkWidget* second = gtk_application_window_new(application);
        gtk_window_set_title(GTK_WINDOW(second), "GTK 4 fixture 2");
        gtk_window_set_default_size(GTK_WINDOW(second), 480, 240);
        gtk_window_set_child(GTK_WINDOW(second), gtk_button_new_with_label("Other"));
        gtk_window_present(GTK_WINDOW(second));
    }
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    Fixture fixture;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--second-window") == 0) fixture.second_window = true;
        if (std::strcmp(argv[index], "--at") == 0 && index + 2 < argc) {
            fixture.x = std::atoi(argv[index + 1]);
            fixture.y = std::atoi(argv[index + 2]);
        }
    }
    // Several fixtures may run at once: each is an application of its own.
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &fixture);
    const int status = g_application_run(G_APPLICATION(application), 1, argv);
    g_object_unref(application);
    return status;
}
