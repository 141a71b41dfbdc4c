// A small GTK application that the input tests drive: a text field and a button that counts its clicks
// ("--button-offset N" puts the button N pixels lower, as a later version of an application might;
// "--disabled-twin" puts a greyed-out button of the same name above it; "--at X Y" places the window there
// instead of at 40 40; "--title T" names the window T instead of "Input fixture", as an editor marks a
// modified document in its title; "--scale" adds a horizontal scale from 0 to 100 below them; "--menu" puts a
// menu bar with an Edit menu above them; "--checks" adds six check buttons all named "checkbutton" below
// them, "--checks-spacing N" packs them N pixels apart, as rows and tool bars are; "--notebook" adds a
// notebook below them whose "Notes" page holds a text view). Once shown it prints "ready <window> <field x>
// <field y> <button x> <button y>" (centres in screen pixels), followed by "<twin x> <twin y>" when there is
// a twin, with a scale first "scale <left x> <y> <right x>" (points near its ends, in screen pixels), with a
// menu first "menu <Edit x> <Edit y>", with the check buttons first "checks <x> <y>" (the centre of each, in
// order) and "check-tops <y>" (the top edge of each, in screen pixels), with the notebook first "notes <x>
// <y>" (the centre of its text view, which holds "Notes"; its own context menu, whose items show their
// shortcuts, prints "shows <x> <y> <item>" for each item once it has popped up and "activated <item>" for the
// one chosen, the items named without their mnemonic marks), then one line per change: "text <text>", "clicks
// <count>", "value <scale value>", "item <x> <y>" (the centre of the Edit menu's last item, "Paste special",
// once the menu has popped up), "activated <item>" and "toggled <check button, from 1>". "--completion" gives
// the text field a completion of "alpha", "alpine" and "altitude"; once its list has popped up the fixture
// prints "row <x> <y> <text>" (the centre of each row shown, in screen pixels).
// "--second-window" opens a second window "Find" with a "Next" button beside the first, and prints
// "second <window> <x> <y>" (that button's centre) before "ready"; "--application A" runs it as the
// application A, whose windows all have the class A with its first letter in upper case, as a toolkit gives
// one class to every window of an application.
// "--label L" names the counting button L instead of "Count". "--dialog" opens a dialog "Preferences",
// transient for the main window, whose own button "Apply" counts apart: it prints "dialog <window> <x> <y>"
// (that button's centre) before "ready" and "dialog-clicks <count>". "--pad" adds an area below the
// others that tells the presses and releases of the left button that reach it: "pad <x> <y>" (its centre)
// before "ready", then "pad-press <count>" and "pad-release <count>". "--popup" lets the test show a pop-up
// window of this process over the counting button by the line "popup" on standard input, and hide it by
// "hide": it answers "popup shown" and "popup hidden", and tells each press that reaches the pop-up as
// "popup-press <count>". A right click anywhere in the main window that no control takes prints "mark
// <count>": a test that makes one after other input knows that the input before it has all been handled.
// "--goto-dialog" opens, once the main window shows, a dialog "Go To" of the main window over its text field,
// filled by a "Cancel" button that closes it, as an editor's dialog is closed; it prints "dialog <window>
// <x> <y>" (the button's centre) once the dialog shows and "closed" once it is gone.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Fixture {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* button = nullptr;
    GtkWidget* twin = nullptr;
    GtkWidget* scale = nullptr;
    GtkWidget* edit = nullptr;
    GtkWidget* paste_special = nullptr;
    std::vector<GtkWidget*> checks;
    GtkWidget* notes = nullptr;
    GtkWidget* second = nullptr;
    GtkWidget* next = nullptr;
    GtkWidget* popover_opener = nullptr;
    GtkWidget* dialog = nullptr;
    bool with_goto_dialog = false;
    GtkWidget* goto_dialog = nullptr;
    GtkWidget* goto_cancel = nullptr;
    GtkWidget* dialog_apply = nullptr;
    GtkWidget* pad = nullptr;
    GtkWidget* popup = nullptr;
    int clicks = 0;
    int dialog_clicks = 0;
    int pad_presses = 0;
    int pad_releases = 0;
    int popup_presses = 0;
    int marks = 0;
};

void centre_on_screen(GtkWidget* widget, int* x, int* y) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &origin_x, &origin_y);
    // Widgets without a window of their own are placed relative to their parent's window.
    *x = origin_x + allocation.x + allocation.width / 2;
    *y = origin_y + allocation.y + allocation.height / 2;
}

// For a widget with a window of its own too, whose allocation is relative to its parent's window.
void centre_in_toplevel(GtkWidget* widget, int* x, int* y) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int inside_x = 0;
    int inside_y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &inside_x, &inside_y);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    *x = origin_x + inside_x;
    *y = origin_y + inside_y;
}

gboolean announce_goto_dialog(gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    int x = 0;
    int y = 0;
    centre_on_screen(fixture->goto_cancel, &x, &y);
    std::printf("dialog %lu %d %d\n",
                static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(fixture->goto_dialog))), x,
                y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

gboolean on_goto_dialog_map(GtkWidget*, GdkEvent*, gpointer data) {
    g_idle_add(announce_goto_dialog, data);
    return FALSE;
}

void on_goto_dialog_destroyed(GtkWidget*, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    fixture->goto_dialog = nullptr;
    std::printf("closed\n");
    std::fflush(stdout);
}

// Over the text field, so that what the dialog covered there is another control of another window.
void open_goto_dialog(Fixture& fixture, int field_x, int field_y) {
    fixture.goto_dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fixture.goto_dialog), "Go To");
    gtk_window_set_type_hint(GTK_WINDOW(fixture.goto_dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_transient_for(GTK_WINDOW(fixture.goto_dialog), GTK_WINDOW(fixture.window));
    gtk_window_set_default_size(GTK_WINDOW(fixture.goto_dialog), 160, 60);
    gtk_window_move(GTK_WINDOW(fixture.goto_dialog), field_x - 80, field_y - 30);
    fixture.goto_cancel = gtk_button_new_with_label("Cancel");
    gtk_container_add(GTK_CONTAINER(fixture.goto_dialog), fixture.goto_cancel);
    g_signal_connect_swapped(fixture.goto_cancel, "clicked", G_CALLBACK(gtk_widget_destroy),
                             fixture.goto_dialog);
    g_signal_connect(fixture.goto_dialog, "destroy", G_CALLBACK(on_goto_dialog_destroyed), &fixture);
    g_signal_connect(fixture.goto_dialog, "map-event", G_CALLBACK(on_goto_dialog_map), &fixture);
    gtk_widget_show_all(fixture.goto_dialog);
}

gboolean announce(gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    if (fixture->notes) {
        int x = 0;
        int y = 0;
        centre_in_toplevel(fixture->notes, &x, &y);
        std::printf("notes %d %d\n", x, y);
    }
    if (fixture->next) {
        int x = 0;
        int y = 0;
        centre_on_screen(fixture->next, &x, &y);
        std::printf("second %lu %d %d\n",
                    static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(fixture->second))), x, y);
    }
    int entry_x = 0;
    int entry_y = 0;
    int button_x = 0;
    int button_y = 0;
    centre_on_screen(fixture->entry, &entry_x, &entry_y);
    centre_on_screen(fixture->button, &button_x, &button_y);
    if (fixture->scale) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(fixture->scale, &allocation);
        int origin_x = 0;
        int origin_y = 0;
        gdk_window_get_origin(gtk_widget_get_window(fixture->scale), &origin_x, &origin_y);
        // 8 pixels in from each end: on the trough, past the scale's margins.
        std::printf("scale %d %d %d\n", origin_x + allocation.x + 8,
                    origin_y + allocation.y + allocation.height / 2,
                    origin_x + allocation.x + allocation.width - 9);
    }
    if (fixture->edit) {
        int edit_x = 0;
        int edit_y = 0;
        centre_on_screen(fixture->edit, &edit_x, &edit_y);
        std::printf("menu %d %d\n", edit_x, edit_y);
    }
    if (!fixture->checks.empty()) {
        std::printf("checks");
        for (GtkWidget* check : fixture->checks) {
            int check_x = 0;
            int check_y = 0;
            centre_on_screen(check, &check_x, &check_y);
            std::printf(" %d %d", check_x, check_y);
        }
        std::printf("\ncheck-tops");
        for (GtkWidget* check : fixture->checks) {
            GtkAllocation allocation;
            gtk_widget_get_allocation(check, &allocation);
            int origin_x = 0;
            int origin_y = 0;
            gdk_window_get_origin(gtk_widget_get_window(check), &origin_x, &origin_y);
            std::printf(" %d", origin_y + allocation.y);
        }
        std::printf("\n");
    }
    if (fixture->popover_opener) {
        int x = 0;
        int y = 0;
        centre_on_screen(fixture->popover_opener, &x, &y);
        std::printf("popover %d %d\n", x, y);
    }
    if (fixture->dialog_apply) {
        int x = 0;
        int y = 0;
        centre_on_screen(fixture->dialog_apply, &x, &y);
        std::printf("dialog %lu %d %d\n",
                    static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(fixture->dialog))), x, y);
    }
    if (fixture->pad) {
        int x = 0;
        int y = 0;
        centre_in_toplevel(fixture->pad, &x, &y);
        std::printf("pad %d %d\n", x, y);
    }
    const auto xid = static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(fixture->window)));
    std::printf("ready %lu %d %d %d %d", xid, entry_x, entry_y, button_x, button_y);
    if (fixture->twin) {
        int twin_x = 0;
        int twin_y = 0;
        centre_on_screen(fixture->twin, &twin_x, &twin_y);
        std::printf(" %d %d", twin_x, twin_y);
    }
    std::printf("\n");
    std::fflush(stdout);
    if (std::exchange(fixture->with_goto_dialog, false)) open_goto_dialog(*fixture, entry_x, entry_y);
    return G_SOURCE_REMOVE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_window_present(GTK_WINDOW(static_cast<Fixture*>(data)->window));
    g_idle_add(announce, data);
    return FALSE;
}

// Mapped, the menu window has its place; its items have theirs once the main loop is idle again.
gboolean announce_item(gpointer data) {
    int x = 0;
    int y = 0;
    centre_on_screen(static_cast<GtkWidget*>(data), &x, &y);
    std::printf("item %d %d\n", x, y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

gboolean on_menu_map(GtkWidget*, GdkEvent*, gpointer data) {
    g_idle_add(announce_item, data);
    return FALSE;
}

void on_activate(GtkMenuItem* item, gpointer) {
    std::printf("activated %s\n", gtk_menu_item_get_label(item));
    std::fflush(stdout);
}

// A menu item's label as it reads, without the marks of its mnemonic.
std::string plain_label(GtkMenuItem* item) {
    const gchar* label = gtk_menu_item_get_label(item);
    std::string plain;
    for (const char* at = label ? label : ""; *at; ++at) {
        if (*at == '_' && gtk_menu_item_get_use_underline(item)) continue;
        plain += *at;
    }
    return plain;
}

void on_context_activate(GtkMenuItem* item, gpointer) {
    std::printf("activated %s\n", plain_label(item).c_str());
    std::fflush(stdout);
}

gboolean announce_context_items(gpointer data) {
    auto* menu = static_cast<GtkWidget*>(data);
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* each = children; each; each = each->next) {
        GtkWidget* item = GTK_WIDGET(each->data);
        if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item) || !gtk_widget_get_mapped(item))
            continue;
        int x = 0;
        int y = 0;
        centre_on_screen(item, &x, &y);
        std::printf("shows %d %d %s\n", x, y, plain_label(GTK_MENU_ITEM(item)).c_str());
    }
    g_list_free(children);
    std::fflush(stdout);
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

gboolean on_context_menu_map(GtkWidget*, GdkEvent*, gpointer data) {
    g_idle_add(announce_context_items, g_object_ref(data));
    return FALSE;
}

// The text view makes its menu anew for every right click (Cut, Copy, Paste, Delete, Select All): each item
// shows its shortcut beside it, as an editor's text area offers them.
void on_populate_popup(GtkTextView*, GtkWidget* popup, gpointer) {
    if (!GTK_IS_MENU(popup)) return;
    const std::pair<const char*, guint> shortcuts[] = {
        {"Cut", GDK_KEY_x}, {"Copy", GDK_KEY_c}, {"Paste", GDK_KEY_v}, {"Select All", GDK_KEY_a}};
    GList* children = gtk_container_get_children(GTK_CONTAINER(popup));
    for (GList* each = children; each; each = each->next) {
        if (!GTK_IS_MENU_ITEM(each->data)) continue;
        auto* item = GTK_MENU_ITEM(each->data);
        g_signal_connect(item, "activate", G_CALLBACK(on_context_activate), nullptr);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        for (const auto& [name, key] : shortcuts) {
            if (GTK_IS_ACCEL_LABEL(label) && plain_label(item) == name)
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, GDK_CONTROL_MASK);
        }
    }
    g_list_free(children);
    g_signal_connect_object(gtk_widget_get_toplevel(popup), "map-event", G_CALLBACK(on_context_menu_map),
                            popup, static_cast<GConnectFlags>(0));
}

void on_changed(GtkEditable* editable, gpointer) {
    std::printf("text %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
    std::fflush(stdout);
}

void find_tree_view(GtkWidget* widget, gpointer data) {
    auto** found = static_cast<GtkWidget**>(data);
    if (*found) return;
    if (GTK_IS_TREE_VIEW(widget)) {
        *found = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), find_tree_view, data);
    }
}

// The completion's list is a window of its own that GTK keeps to itself: found among the pop-up windows
// shown.
gboolean announce_rows(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
        GtkWidget* window = GTK_WIDGET(each->data);
        if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP ||
            !gtk_widget_get_mapped(window))
            continue;
        GtkWidget* view = nullptr;
        find_tree_view(window, &view);
        if (!view) continue;
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        int origin_x = 0;
        int origin_y = 0;
        gdk_window_get_origin(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view)), &origin_x, &origin_y);
        GtkTreeIter iter;
        int row = 0;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
             more = gtk_tree_model_iter_next(model, &iter), ++row) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
            GdkRectangle area;
            gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path,
                                        gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0), &area);
            gtk_tree_path_free(path);
            gchar* text = nullptr;
            gtk_tree_model_get(model, &iter, 0, &text, -1);
            std::printf("row %d %d %s\n", origin_x + area.x + area.width / 2,
                        origin_y + area.y + area.height / 2, text ? text : "");
            g_free(text);
        }
    }
    g_list_free(windows);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

void find_model_buttons(GtkWidget* widget, gpointer data) {
    if (GTK_IS_MODEL_BUTTON(widget)) {
        static_cast<std::vector<GtkWidget*>*>(data)->push_back(widget);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), find_model_buttons, data);
    }
}

// A pop-over slides and fades in as it shows, later on a loaded machine: its items are announced once they
// have stayed where they are for a few frames, fully shown, so that a test's click lands on the item named.
struct PopoverSettling {
    GtkWidget* popover = nullptr;
    std::vector<std::pair<int, int>> last;
    int still = 0;
    int polls = 0;
};

gboolean announce_popover_items(gpointer data) {
    auto* settling = static_cast<PopoverSettling*>(data);
    std::vector<GtkWidget*> buttons;
    find_model_buttons(settling->popover, &buttons);
    std::vector<std::pair<int, int>> places;
    for (GtkWidget* button : buttons) {
        if (!gtk_widget_get_mapped(button)) continue;
        int x = 0;
        int y = 0;
        centre_in_toplevel(button, &x, &y);
        places.emplace_back(x, y);
    }
    const bool shown = gtk_widget_get_opacity(settling->popover) >= 1.0;
    settling->still = places == settling->last && shown && !places.empty() ? settling->still + 1 : 0;
    settling->last = places;
    // Bounded: a pop-over that never settles is announced as it is after 5 s.
    if (settling->still < 3 && ++settling->polls < 100) return G_SOURCE_CONTINUE;
    for (GtkWidget* button : buttons) {
        if (!gtk_widget_get_mapped(button)) continue;
        int x = 0;
        int y = 0;
        centre_in_toplevel(button, &x, &y);
        gchar* text = nullptr;
        g_object_get(button, "text", &text, nullptr);
        std::printf("shows %d %d %s\n", x, y, text ? text : "");
        g_free(text);
    }
    std::fflush(stdout);
    delete settling;
    return G_SOURCE_REMOVE;
}

void on_popover_map(GtkWidget* popover, gpointer) {
    g_timeout_add(50, announce_popover_items, new PopoverSettling{popover, {}, 0, 0});
}

void on_dark_changed(GSimpleAction* action, GVariant* state, gpointer) {
    g_simple_action_set_state(action, state);
    std::printf("dark %d\n", g_variant_get_boolean(state) ? 1 : 0);
    std::fflush(stdout);
}

void on_completion_typed(GtkEditable*, gpointer) {
    // Once the list has popped up and laid out its rows.
    g_timeout_add(150, announce_rows, nullptr);
}

void on_value_changed(GtkRange* range, gpointer) {
    std::printf("value %.0f\n", gtk_range_get_value(range));
    std::fflush(stdout);
}

void on_toggled(GtkToggleButton*, gpointer data) {
    std::printf("toggled %d\n", GPOINTER_TO_INT(data));
    std::fflush(stdout);
}

void on_clicked(GtkButton*, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    std::printf("clicks %d\n", ++fixture->clicks);
    std::fflush(stdout);
}

void on_dialog_clicked(GtkButton*, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    std::printf("dialog-clicks %d\n", ++fixture->dialog_clicks);
    std::fflush(stdout);
}

gboolean on_pad_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    // A double click's extra event is not another press.
    if (event->button != 1 || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS)
        return TRUE;
    if (event->type == GDK_BUTTON_PRESS) {
        std::printf("pad-press %d\n", ++fixture->pad_presses);
    } else {
        std::printf("pad-release %d\n", ++fixture->pad_releases);
    }
    std::fflush(stdout);
    return TRUE;
}

gboolean on_mark(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 3 || event->type != GDK_BUTTON_PRESS) return FALSE;
    std::printf("mark %d\n", ++static_cast<Fixture*>(data)->marks);
    std::fflush(stdout);
    return TRUE;
}

gboolean on_popup_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    std::printf("popup-press %d\n", ++static_cast<Fixture*>(data)->popup_presses);
    std::fflush(stdout);
    return TRUE;
}

gboolean on_popup_map(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("popup shown\n");
    std::fflush(stdout);
    return FALSE;
}

gboolean on_popup_unmap(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("popup hidden\n");
    std::fflush(stdout);
    return FALSE;
}

// The test's requests, one a line.
gboolean on_request(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_free(line);
        return G_SOURCE_REMOVE;
    }
    const std::string request = g_strstrip(line);
    g_free(line);
    if (request == "popup") {
        // Over the counting button, as a tool tip or a completion list lies over a control.
        int x = 0;
        int y = 0;
        centre_on_screen(fixture->button, &x, &y);
        gtk_window_move(GTK_WINDOW(fixture->popup), x - 50, y - 25);
        if (gtk_widget_get_mapped(fixture->popup)) {
            on_popup_map(nullptr, nullptr, nullptr);
        } else {
            gtk_widget_show_all(fixture->popup);
        }
    } else if (request == "hide") {
        if (gtk_widget_get_mapped(fixture->popup)) {
            gtk_widget_hide(fixture->popup);
        } else {
            on_popup_unmap(nullptr, nullptr, nullptr);
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--application") == 0) g_set_prgname(argv[index + 1]);
    }
    gtk_init(&argc, &argv);
    int button_offset = 0;
    bool disabled_twin = false;
    bool with_scale = false;
    bool with_menu = false;
    bool with_checks = false;
    bool with_notebook = false;
    bool second_window = false;
    bool with_completion = false;
    bool with_popover = false;
    bool with_dialog = false;
    bool with_goto_dialog = false;
    bool with_pad = false;
    bool with_popup = false;
    const char* label = "Count";
    int checks_spacing = 12;
    int at_x = 40;
    int at_y = 40;
    const char* title = "Input fixture";
    for (int index = 1; index < argc; ++index) {
        if (index + 1 < argc && std::strcmp(argv[index], "--title") == 0) title = argv[index + 1];
        if (index + 2 < argc && std::strcmp(argv[index], "--at") == 0) {
            at_x = std::atoi(argv[index + 1]);
            at_y = std::atoi(argv[index + 2]);
        }
        if (std::strcmp(argv[index], "--scale") == 0) with_scale = true;
        if (std::strcmp(argv[index], "--menu") == 0) with_menu = true;
        if (std::strcmp(argv[index], "--checks") == 0) with_checks = true;
        if (std::strcmp(argv[index], "--notebook") == 0) with_notebook = true;
        if (std::strcmp(argv[index], "--second-window") == 0) second_window = true;
        if (std::strcmp(argv[index], "--completion") == 0) with_completion = true;
        if (std::strcmp(argv[index], "--popover") == 0) with_popover = true;
        if (std::strcmp(argv[index], "--dialog") == 0) with_dialog = true;
        if (std::strcmp(argv[index], "--goto-dialog") == 0) with_goto_dialog = true;
        if (std::strcmp(argv[index], "--pad") == 0) with_pad = true;
        if (std::strcmp(argv[index], "--popup") == 0) with_popup = true;
        if (index + 1 < argc && std::strcmp(argv[index], "--label") == 0) label = argv[index + 1];
        if (index + 1 < argc && std::strcmp(argv[index], "--checks-spacing") == 0) {
            with_checks = true;
            checks_spacing = std::atoi(argv[index + 1]);
        }
        if (std::strcmp(argv[index], "--disabled-twin") == 0) disabled_twin = true;
        if (index + 1 < argc && std::strcmp(argv[index], "--button-offset") == 0)
            button_offset = std::atoi(argv[index + 1]);
    }
    Fixture fixture;
    fixture.with_goto_dialog = with_goto_dialog;
    fixture.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fixture.window), title);
    gtk_window_set_default_size(GTK_WINDOW(fixture.window), 400, 160);
    gtk_window_move(GTK_WINDOW(fixture.window), at_x, at_y);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    fixture.entry = gtk_entry_new();
    fixture.button = gtk_button_new_with_label(label);
    if (with_menu) {
        // The menu drops down over the field and the button, so what lies under its items is other controls.
        GtkWidget* bar = gtk_menu_bar_new();
        fixture.edit = gtk_menu_item_new_with_label("Edit");
        GtkWidget* menu = gtk_menu_new();
        for (const char* label : {"Copy", "Paste", "Paste special"}) {
            GtkWidget* item = gtk_menu_item_new_with_label(label);
            g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            fixture.paste_special = item;
        }
        gtk_widget_show_all(menu);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(fixture.edit), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), fixture.edit);
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        g_signal_connect(gtk_widget_get_toplevel(menu), "map-event", G_CALLBACK(on_menu_map),
                         fixture.paste_special);
    }
    if (with_popover) {
        // As an application's primary menu: items of a menu model, drawn in a pop-over over the controls
        // below.
        GSimpleActionGroup* actions = g_simple_action_group_new();
        GSimpleAction* dark = g_simple_action_new_stateful("dark", nullptr, g_variant_new_boolean(FALSE));
        g_signal_connect(dark, "change-state", G_CALLBACK(on_dark_changed), nullptr);
        g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(dark));
        g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(g_simple_action_new("about", nullptr)));
        gtk_widget_insert_action_group(fixture.window, "win", G_ACTION_GROUP(actions));
        GMenu* model = g_menu_new();
        g_menu_append(model, "Dark Theme", "win.dark");
        g_menu_append(model, "About", "win.about");
        GtkWidget* opener = gtk_menu_button_new();
        gtk_button_set_label(GTK_BUTTON(opener), "Menu");
        gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(opener), TRUE);
        gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(opener), G_MENU_MODEL(model));
        g_signal_connect(gtk_menu_button_get_popover(GTK_MENU_BUTTON(opener)), "map",
                         G_CALLBACK(on_popover_map), nullptr);
        gtk_box_pack_start(GTK_BOX(box), opener, FALSE, FALSE, 0);
        fixture.popover_opener = opener;
    }
    gtk_widget_set_margin_top(fixture.button, button_offset);
    gtk_box_pack_start(GTK_BOX(box), fixture.entry, FALSE, FALSE, 0);
    if (disabled_twin) {
        fixture.twin = gtk_button_new_with_label("Count");
        gtk_widget_set_sensitive(fixture.twin, FALSE);
        gtk_box_pack_start(GTK_BOX(box), fixture.twin, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), fixture.button, FALSE, FALSE, 0);
    if (with_scale) {
        fixture.scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
        gtk_scale_set_draw_value(GTK_SCALE(fixture.scale), FALSE);
        gtk_box_pack_start(GTK_BOX(box), fixture.scale, FALSE, FALSE, 0);
        g_signal_connect(fixture.scale, "value-changed", G_CALLBACK(on_value_changed), nullptr);
    }
    if (with_checks) {
        GtkWidget* checks = gtk_box_new(GTK_ORIENTATION_VERTICAL, checks_spacing);
        for (int index = 1; index <= 6; ++index) {
            GtkWidget* check = gtk_check_button_new_with_label("checkbutton");
            g_signal_connect(check, "toggled", G_CALLBACK(on_toggled), GINT_TO_POINTER(index));
            gtk_box_pack_start(GTK_BOX(checks), check, FALSE, FALSE, 0);
            fixture.checks.push_back(check);
        }
        gtk_box_pack_start(GTK_BOX(box), checks, FALSE, FALSE, 0);
    }
    if (with_notebook) {
        // As an editor lays out its documents: a text view scrolled inside a notebook page.
        GtkWidget* notebook = gtk_notebook_new();
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scrolled, -1, 120);
        fixture.notes = gtk_text_view_new();
        // Something to select: the menu offers Select All only over text.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(fixture.notes)), "Notes", -1);
        g_signal_connect(fixture.notes, "populate-popup", G_CALLBACK(on_populate_popup), nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), fixture.notes);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled, gtk_label_new("Notes"));
        gtk_box_pack_start(GTK_BOX(box), notebook, FALSE, FALSE, 0);
    }
    if (with_pad) {
        fixture.pad = gtk_drawing_area_new();
        gtk_widget_set_size_request(fixture.pad, -1, 140);
        gtk_widget_add_events(fixture.pad, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(fixture.pad, "button-press-event", G_CALLBACK(on_pad_button), &fixture);
        g_signal_connect(fixture.pad, "button-release-event", G_CALLBACK(on_pad_button), &fixture);
        gtk_box_pack_start(GTK_BOX(box), fixture.pad, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(fixture.window), box);
    if (with_dialog) {
        fixture.dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(fixture.dialog), "Preferences");
        gtk_window_set_type_hint(GTK_WINDOW(fixture.dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_transient_for(GTK_WINDOW(fixture.dialog), GTK_WINDOW(fixture.window));
        gtk_window_set_default_size(GTK_WINDOW(fixture.dialog), 200, 80);
        gtk_window_move(GTK_WINDOW(fixture.dialog), at_x + 460, at_y);
        fixture.dialog_apply = gtk_button_new_with_label("Apply");
        g_signal_connect(fixture.dialog_apply, "clicked", G_CALLBACK(on_dialog_clicked), &fixture);
        gtk_container_add(GTK_CONTAINER(fixture.dialog), fixture.dialog_apply);
    }
    if (with_popup) {
        fixture.popup = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_default_size(GTK_WINDOW(fixture.popup), 100, 50);
        gtk_window_set_transient_for(GTK_WINDOW(fixture.popup), GTK_WINDOW(fixture.window));
        gtk_widget_add_events(fixture.popup, GDK_BUTTON_PRESS_MASK);
        gtk_container_add(GTK_CONTAINER(fixture.popup), gtk_label_new("Pop-up"));
        g_signal_connect(fixture.popup, "button-press-event", G_CALLBACK(on_popup_press), &fixture);
        g_signal_connect(fixture.popup, "map-event", G_CALLBACK(on_popup_map), nullptr);
        g_signal_connect(fixture.popup, "unmap-event", G_CALLBACK(on_popup_unmap), nullptr);
        GIOChannel* requests = g_io_channel_unix_new(0);
        g_io_add_watch(requests, G_IO_IN, on_request, &fixture);
    }
    if (second_window) {
        fixture.second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(fixture.second), "Find");
        gtk_window_set_default_size(GTK_WINDOW(fixture.second), 200, 80);
        gtk_window_move(GTK_WINDOW(fixture.second), at_x + 460, at_y);
        fixture.next = gtk_button_new_with_label("Next");
        gtk_container_add(GTK_CONTAINER(fixture.second), fixture.next);
        // Shown first, so that it is up once the main window announces the layout.
        gtk_widget_show_all(fixture.second);
    }
    g_signal_connect(fixture.entry, "changed", G_CALLBACK(on_changed), nullptr);
    if (with_completion) {
        GtkListStore* words = gtk_list_store_new(1, G_TYPE_STRING);
        for (const char* word : {"alpha", "alpine", "altitude"})
            gtk_list_store_insert_with_values(words, nullptr, -1, 0, word, -1);
        GtkEntryCompletion* completion = gtk_entry_completion_new();
        gtk_entry_completion_set_model(completion, GTK_TREE_MODEL(words));
        gtk_entry_completion_set_text_column(completion, 0);
        gtk_entry_completion_set_minimum_key_length(completion, 1);
        gtk_entry_set_completion(GTK_ENTRY(fixture.entry), completion);
        g_object_unref(completion);
        g_object_unref(words);
        g_signal_connect(fixture.entry, "changed", G_CALLBACK(on_completion_typed), nullptr);
    }
    g_signal_connect(fixture.button, "clicked", G_CALLBACK(on_clicked), &fixture);
    g_signal_connect(fixture.window, "map-event", G_CALLBACK(on_map), &fixture);
    gtk_widget_add_events(fixture.window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(fixture.window, "button-press-event", G_CALLBACK(on_mark), &fixture);
    // Shown first, so that it is up once the main window announces the layout.
    if (fixture.dialog) gtk_widget_show_all(fixture.dialog);
    g_signal_connect(fixture.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(fixture.window);
    gtk_main();
    return 0;
}
