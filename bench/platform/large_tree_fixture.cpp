// A GTK 3 window with about a thousand accessible elements, nested as a settings or editor window nests
// them: a menu bar with its menus, a tool bar, a list of a few hundred cells beside a notebook whose pages
// hold framed groups of labelled fields, check buttons and buttons, and a status bar. Once shown it prints
// one line per control that a click is timed on, "target <x> <y> <role> <name>" (centres in screen pixels;
// names without spaces), then "ready <accessible elements>", the elements counted below the window as the
// accessibility bridge lists them.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Sizes of the tree: the notebook holds 4 × 8 × 6 = 192 rows of four widgets each, the list 60
// rows of two cells, and the tool bar 20 buttons.
constexpr int pages = 4;
constexpr int frames_per_page = 8;
constexpr int rows_per_frame = 6;
constexpr int list_rows = 60;
constexpr int tool_buttons = 20;

// A control to announce: its widget belongs to the GTK container it is packed in, `role` is the
// role string printed for the bench to compare, and `name` is the control's label, which has no
// spaces so that the bench reads it as one word.
struct Target {
    GtkWidget* widget;
    const char* role;
    std::string name;
};

// Lives on main's stack for all of gtk_main and is handed to on_map and announce as their data
// pointer.
struct Fixture {
    GtkWidget* window = nullptr;
    GtkWidget* visible_area = nullptr;  // the scrolled part of the first page: targets must show in it
    std::vector<Target> targets;
};

// Counts the object itself and every descendant, depth first; each child's reference is released
// after its subtree is counted, and null children add nothing. A window with one child holding two
// leaves counts 1 + (1 + 1 + 1) = 4.
int count_elements(AtkObject* object) {
    int count = 1;
    const int children = atk_object_get_n_accessible_children(object);
    for (int index = 0; index < children; ++index) {
        AtkObject* child = atk_object_ref_accessible_child(object, index);
        if (!child) continue;
        count += count_elements(child);
        g_object_unref(child);
    }
    return count;
}

// Writes the widget's centre in root-window pixels to x and y. When `area` is given, it first
// checks that the centre lies within the area's allocation, and returns false if it does not, so
// that a control scrolled out of view is never announced.
bool centre_within(GtkWidget* widget, GtkWidget* area, int* x, int* y) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    int in_area_x = 0;
    int in_area_y = 0;
    if (area && !gtk_widget_translate_coordinates(widget, area, allocation.width / 2, allocation.height / 2,
                                                  &in_area_x, &in_area_y))
        return false;
    // A centre at a negative position or past the area's width or height is hidden by the scrolled
    // window; a click posted there would land on something else.
    if (area && (in_area_x < 0 || in_area_y < 0 || in_area_x >= gtk_widget_get_allocated_width(area) ||
                 in_area_y >= gtk_widget_get_allocated_height(area)))
        return false;
    int window_x = 0;
    int window_y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), allocation.width / 2,
                                     allocation.height / 2, &window_x, &window_y);
    int origin_x = 0;
    int origin_y = 0;
    // The toplevel's origin on the root window plus the centre within the toplevel gives screen
    // pixels: an origin of (20, 50) and a centre of (300, 400) give (320, 450).
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &origin_x, &origin_y);
    *x = origin_x + window_x;
    *y = origin_y + window_y;
    return true;
}

// Runs once and then removes itself. It prints the visible targets and then the ready line, which
// the bench waits for as the last line.
gboolean announce(gpointer data) {
    auto* fixture = static_cast<Fixture*>(data);
    for (const auto& target : fixture->targets) {
        int x = 0;
        int y = 0;
        // Only controls inside the first notebook page are checked against its scrolled area; the
        // tool button gets no area and is always announced.
        GtkWidget* area =
            gtk_widget_is_ancestor(target.widget, fixture->visible_area) ? fixture->visible_area : nullptr;
        if (!centre_within(target.widget, area, &x, &y)) continue;
        std::printf("target %d %d %s %s\n", x, y, target.role, target.name.c_str());
    }
    std::printf("ready %d\n", count_elements(gtk_widget_get_accessible(fixture->window)));
    // Standard output is a pipe to the bench, so it is buffered until flushed; without this the
    // bench would wait on lines still held in the buffer.
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    // Laid out and drawn once before the positions are read.
    g_timeout_add(300, announce, data);
    // FALSE lets the map event go on to any other handlers.
    return FALSE;
}

// Five menus of eight items each; they add to the element count, but none of them is a target.
GtkWidget* menu_bar() {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const char* title : {"File", "Edit", "View", "Tools", "Help"}) {
        GtkWidget* item = gtk_menu_item_new_with_label(title);
        GtkWidget* menu = gtk_menu_new();
        for (int entry = 1; entry <= 8; ++entry) {
            const std::string label = std::string(title) + " action " + std::to_string(entry);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(label.c_str()));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    }
    return bar;
}

GtkWidget* tool_bar(Fixture& fixture) {
    GtkWidget* bar = gtk_toolbar_new();
    // Text only, so each tool button shows its label, which is the name the capture is expected to
    // report.
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_TEXT);
    for (int index = 1; index <= tool_buttons; ++index) {
        const std::string label = "Tool" + std::to_string(index);
        GtkToolItem* item = gtk_tool_button_new(nullptr, label.c_str());
        gtk_toolbar_insert(GTK_TOOLBAR(bar), item, -1);
        // Only the third button is timed, as a control outside the notebook.
        if (index == 3) fixture.targets.push_back({GTK_WIDGET(item), "AXButton", label});
    }
    return bar;
}

GtkWidget* side_list() {
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    for (int row = 1; row <= list_rows; ++row) {
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        const std::string name = "Document " + std::to_string(row);
        // Row 3, for example, has the size "51 kB".
        const std::string size = std::to_string(row * 17) + " kB";
        gtk_list_store_set(store, &iter, 0, name.c_str(), 1, size.c_str(), -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store, so the store lives as long as the view does.
    g_object_unref(store);
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(view),
        gtk_tree_view_column_new_with_attributes("Name", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(view),
        gtk_tree_view_column_new_with_attributes("Size", gtk_cell_renderer_text_new(), "text", 1, nullptr));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // A width of 220 pixels keeps the list beside the notebook; -1 leaves the height to the
    // layout.
    gtk_widget_set_size_request(scrolled, 220, -1);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    return scrolled;
}

// One group of settings: a framed grid of rows, each a label, a field, a check button and a button.
GtkWidget* settings_group(Fixture& fixture, int page, int group) {
    // Page, group and row make each label unique, for example "Apply1.3.5" for page 1, group 3,
    // row 5.
    const std::string title = "Group " + std::to_string(page) + "." + std::to_string(group);
    GtkWidget* frame = gtk_frame_new(title.c_str());
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    for (int row = 0; row < rows_per_frame; ++row) {
        const std::string suffix =
            std::to_string(page) + "." + std::to_string(group) + "." + std::to_string(row);
        GtkWidget* label = gtk_label_new(("Setting " + suffix).c_str());
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 8);
        const std::string check_name = "Enable" + suffix;
        const std::string button_name = "Apply" + suffix;
        GtkWidget* check = gtk_check_button_new_with_label(check_name.c_str());
        GtkWidget* button = gtk_button_new_with_label(button_name.c_str());
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), entry, 1, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), check, 2, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), button, 3, row, 1, 1);
        // Controls spread over the first page, first and last rows and groups.
        if (page == 1 && (row == 0 || row == rows_per_frame - 1)) {
            // On page 1 this gives 8 groups × 2 rows = 16 buttons, plus check buttons in groups 1,
            // 3, 5 and 7, which makes 8 more.
            fixture.targets.push_back({button, "AXButton", button_name});
            if (group % 2 == 1) fixture.targets.push_back({check, "AXCheckBox", check_name});
        }
    }
    gtk_container_add(GTK_CONTAINER(frame), grid);
    return frame;
}

GtkWidget* notebook(Fixture& fixture) {
    GtkWidget* book = gtk_notebook_new();
    for (int page = 1; page <= pages; ++page) {
        GtkWidget* groups = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(groups), 8);
        gtk_grid_set_column_spacing(GTK_GRID(groups), 8);
        // Two columns of frames: group 5 goes to column 1, row 2.
        for (int group = 0; group < frames_per_page; ++group)
            gtk_grid_attach(GTK_GRID(groups), settings_group(fixture, page, group), group % 2, group / 2, 1,
                            1);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), groups);
        // The notebook shows its first page when it opens, so only this page's scrolled window
        // bounds the visible targets.
        if (page == 1) fixture.visible_area = scrolled;
        const std::string tab = "Page " + std::to_string(page);
        gtk_notebook_append_page(GTK_NOTEBOOK(book), scrolled, gtk_label_new(tab.c_str()));
    }
    return book;
}

GtkWidget* status_bar() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    for (const char* text : {"Ready", "Line 1, Column 1", "UTF-8", "Spaces: 4"})
        gtk_box_pack_start(GTK_BOX(bar), gtk_label_new(text), FALSE, FALSE, 0);
    return bar;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before gtk_init. It keeps GDK on X11, whose root coordinates are the ones the
    // bench posts its clicks at.
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    Fixture fixture;
    fixture.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fixture.window), "Large tree fixture");
    // Together with the move to (20, 20), this sets where the window is placed; the announced
    // centres are read from the actual layout anyway.
    gtk_window_set_default_size(GTK_WINDOW(fixture.window), 1180, 900);
    gtk_window_move(GTK_WINDOW(fixture.window), 20, 20);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(layout), menu_bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), tool_bar(fixture), FALSE, FALSE, 0);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_pack1(GTK_PANED(paned), side_list(), FALSE, FALSE);
    // The list keeps its requested width when the window is resized, while the notebook takes any
    // space left over.
    gtk_paned_pack2(GTK_PANED(paned), notebook(fixture), TRUE, FALSE);
    gtk_box_pack_start(GTK_BOX(layout), paned, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(layout), status_bar(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(fixture.window), layout);

    // Connected before the window is shown, so the first mapping starts the announcement.
    g_signal_connect(fixture.window, "map-event", G_CALLBACK(on_map), &fixture);
    // Closing the window ends gtk_main, and main returns 0.
    g_signal_connect(fixture.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(fixture.window);
    gtk_main();
    return 0;
}
