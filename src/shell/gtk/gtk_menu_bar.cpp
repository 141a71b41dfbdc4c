/*
 * Builds a GTK menu bar from a MenuBar description and hands it to the shell through the wiring's
 * place callback. Each submenu becomes a titled item whose menu shares one accelerator group.
 * Accelerator texts go through parse_accelerator and are turned into a GDK key and modifiers. Own
 * items report to MenuEvents, either directly from the widget or through an action in the wiring's
 * action map, so that menu clicks and session-bus activations take the same path. Hide and Quit
 * call the wiring's callbacks. The host keeps a reference on the action map from construction to
 * destruction.
 */
#include "shell/gtk/gtk_menu_bar.h"

#include <fmt/format.h>

#include "shell/accelerator.h"

namespace pelliquart::shell {
namespace {

// Connects a signal to a callable that lives as long as the connection.
template <class Callable>
void connect(gpointer instance, const char* signal, Callable callable) {
    // The callable is moved into a heap std::function that the destroy notify deletes when the
    // handler is disconnected or the instance is finalized. The unary plus turns each captureless
    // lambda into the plain function pointer that G_CALLBACK needs. The two-pointer signature
    // suits signals such as "activate" that carry no arguments.
    auto* stored = new std::function<void()>(std::move(callable));
    g_signal_connect_data(
        instance, signal,
        G_CALLBACK(+[](gpointer, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), stored,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags{});
}

// Parameterless actions ("about", "check-updates") activated from the D-Bus side carry no parameter either.
template <class Callable>
void connect_action(GSimpleAction* action, Callable callable) {
    // The "activate" signal of an action passes a GVariant parameter as well; it is ignored.
    auto* stored = new std::function<void()>(std::move(callable));
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
        }),
        stored, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags{});
}

// A one-character key is mapped through its Unicode value and lowered, so "Q" and "q" both give
// GDK_KEY_q. A longer key is looked up by GDK name, for example "F5" gives GDK_KEY_F5. A name GDK
// does not know gives zero or VoidSymbol and is refused. Alt maps to GDK_MOD1_MASK.
std::expected<std::pair<guint, GdkModifierType>, std::string> gtk_accelerator(const std::string& text) {
    auto parsed = parse_accelerator(text);
    if (!parsed) return std::unexpected(parsed.error());
    guint key = 0;
    if (g_utf8_strlen(parsed->key.c_str(), -1) == 1) {
        key = gdk_unicode_to_keyval(g_utf8_get_char(parsed->key.c_str()));
        key = gdk_keyval_to_lower(key);
    } else {
        key = gdk_keyval_from_name(parsed->key.c_str());
    }
    if (key == 0 || key == GDK_KEY_VoidSymbol)
        return std::unexpected(fmt::format("unknown key in accelerator \"{}\"", text));
    int modifiers = 0;
    if (parsed->control) modifiers |= GDK_CONTROL_MASK;
    if (parsed->shift) modifiers |= GDK_SHIFT_MASK;
    if (parsed->alt) modifiers |= GDK_MOD1_MASK;
    if (parsed->super) modifiers |= GDK_SUPER_MASK;
    return std::pair{key, static_cast<GdkModifierType>(modifiers)};
}

}  // namespace

// The reference taken here keeps the action map alive while the lambdas below hold its raw
// pointer; the destructor drops it.
GtkMenuBarHost::GtkMenuBarHost(std::shared_ptr<MenuEvents> events, GtkMenuBarWiring wiring)
    : events_(std::move(events)), wiring_(std::move(wiring)) {
    if (wiring_.actions) g_object_ref(wiring_.actions);
}

GtkMenuBarHost::~GtkMenuBarHost() {
    if (wiring_.actions) g_object_unref(wiring_.actions);
}

// Without a place, nothing is built. The bar's floating reference is sunk so that it survives
// until place runs, and release drops both local references on every exit; after a successful
// place, the window's box and accel group list hold their own.
ShellResult GtkMenuBarHost::install_app_menu(const MenuBar& menu) {
    if (!wiring_.place) return std::unexpected(std::string("the shell gave the menu bar no place"));
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    auto release = [&] {
        g_object_unref(accelerators);
        g_object_unref(bar);
    };

    for (const auto& submenu : menu.submenus) {
        GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        // All submenus share one accel group, whose shortcuts work once place attaches it to the
        // window.
        gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);

        for (const auto& item : submenu.items) {
            if (item.kind == MenuItemKind::Separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(items), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* widget = gtk_menu_item_new_with_label(item.title.c_str());
            gtk_menu_shell_append(GTK_MENU_SHELL(items), widget);
            std::string accelerator = item.accelerator;
            // GTK has no standard hide key; quitting is Control+Q on this desktop.
            if (item.kind == MenuItemKind::Quit && accelerator.empty()) accelerator = "Ctrl+Q";
            if (!accelerator.empty()) {
                auto key = gtk_accelerator(accelerator);
                // One bad accelerator, such as an unknown key name, aborts the whole installation.
                if (!key) {
                    release();
                    return std::unexpected(key.error());
                }
                gtk_widget_add_accelerator(widget, "activate", accelerators, key->first, key->second,
                                           GTK_ACCEL_VISIBLE);
            }

            switch (item.kind) {
                case MenuItemKind::Own: {
                    // Captures copies of the shared events pointer and the id, so a click still
                    // reaches the listeners after the host is gone.
                    auto deliver = [events = events_, id = item.id] { events->deliver({id}); };
                    if (!wiring_.actions) {
                        connect(widget, "activate", deliver);
                        break;
                    }
                    // GIO only accepts letters, digits, '-' and '.' in action names, so an id like
                    // "open file" fails the installation.
                    if (!g_action_name_is_valid(item.id.c_str())) {
                        release();
                        return std::unexpected(
                            fmt::format("menu item id \"{}\" is not an action name", item.id));
                    }
                    // No parameter type, matching the null parameter used to activate it. Adding
                    // it replaces any earlier action with the same name, so installing again
                    // reuses the names; the map keeps its own reference, hence the unref.
                    GSimpleAction* action = g_simple_action_new(item.id.c_str(), nullptr);
                    connect_action(action, deliver);
                    g_action_map_add_action(wiring_.actions, G_ACTION(action));
                    g_object_unref(action);
                    // The widget activates through the action group rather than calling deliver,
                    // so a click and a bus activation take the same route.
                    connect(widget, "activate", [actions = wiring_.actions, id = item.id] {
                        g_action_group_activate_action(G_ACTION_GROUP(actions), id.c_str(), nullptr);
                    });
                    break;
                }
                case MenuItemKind::Hide:
                    connect(widget, "activate", [hide = wiring_.hide_application] {
                        // An empty hide callback makes the item do nothing.
                        if (hide) hide();
                    });
                    break;
                case MenuItemKind::Quit: {
                    auto quit = [exit = wiring_.exit_application] {
                        // The menu always quits with status 0.
                        if (exit) exit(0);
                    };
                    if (wiring_.actions) {
                        // Quitting is one more action, so that a desktop tool (or a test) can quit as the
                        // item does.
                        GSimpleAction* action = g_simple_action_new(quit_action_name, nullptr);
                        connect_action(action, quit);
                        g_action_map_add_action(wiring_.actions, G_ACTION(action));
                        if (wiring_.quit_action_added) wiring_.quit_action_added(G_ACTION(action));
                        g_object_unref(action);
                    }
                    connect(widget, "activate", quit);
                    break;
                }
                case MenuItemKind::Separator:
                    break;
            }
        }
    }
    // Makes every item visible before the bar is placed; the bar itself is shown with them.
    gtk_widget_show_all(bar);
    auto placed = wiring_.place(bar, accelerators);
    release();
    // Whatever place returned is the result of the installation.
    return placed;
}

}  // namespace pelliquart::shell
