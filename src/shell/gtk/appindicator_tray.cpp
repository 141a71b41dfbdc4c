#include "shell/gtk/appindicator_tray.h"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pelliquart::shell {

struct AppIndicatorTray::State {
    struct Icon {
        AppIndicator* indicator = nullptr;
        std::filesystem::path file;
    };
    std::shared_ptr<MenuEvents> events;
    std::filesystem::path folder;
    TrayQuitEntry quit_entry;
    mutable std::mutex mutex;  // guards `icons` and the files in `folder`
    std::map<std::string, Icon, std::less<>> icons;
};

namespace {

using State = AppIndicatorTray::State;

// Runs `work` on the main loop's thread; at once when called there.
void on_main_loop(std::function<void()> work) {
    auto* stored = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        stored, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Writes `bytes` to a new file of mode 0600 at `path`, never through a link or into a file already there.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path, const gchar* bytes,
                                                    gsize size) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(std::strerror(errno));
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(std::strerror(errno));
    const auto fail = [descriptor](int error_number) {
        ::close(descriptor);
        return std::unexpected(std::string(std::strerror(error_number)));
    };
    if (::fchmod(descriptor, 0600) != 0) return fail(errno);  // whatever the umask left of 0600
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        bytes += written;
        size -= static_cast<gsize>(written);
    }
    if (::close(descriptor) != 0) return std::unexpected(std::strerror(errno));
    return {};
}

// Writes the image unless a file of that name (and so of that content) is there; the caller holds the lock.
std::expected<std::filesystem::path, std::string> write_icon(const State& state, std::string_view id,
                                                             const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return std::unexpected(std::string("the icon image has no pixels or the wrong number of them"));
    auto path = state.folder / tray_icon_file_name(id, image);
    std::error_code error;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            // A file that an older version wrote under the umask becomes private too.
            if (::chmod(path.c_str(), 0600) != 0)
                return std::unexpected(
                    fmt::format("cannot protect the tray icon {}: {}", path.string(), std::strerror(errno)));
            return path;
        }
        // Anything else under the icon's name (a link above all) is replaced, never followed.
        if (::unlink(path.c_str()) != 0)
            return std::unexpected(fmt::format("cannot replace {}: {}", path.string(), std::strerror(errno)));
    }

    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                 image.width * 4, nullptr, nullptr);
    gchar* bytes = nullptr;
    gsize size = 0;
    GError* failure = nullptr;
    const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", &failure, nullptr);
    g_object_unref(pixbuf);
    auto partial = path;
    partial += ".partial";
    if (!encoded) {
        std::string message = failure ? failure->message : "unknown error";
        g_clear_error(&failure);
        return std::unexpected(fmt::format("cannot write the tray icon {}: {}", partial.string(), message));
    }
    auto written = write_private_file(partial, bytes, size);
    g_free(bytes);
    if (!written)
        return std::unexpected(
            fmt::format("cannot write the tray icon {}: {}", partial.string(), written.error()));
    std::filesystem::rename(partial, path, error);
    if (error)
        return std::unexpected(
            fmt::format("cannot write the tray icon {}: {}", path.string(), error.message()));
    return path;
}

// The item id a menu entry was made for; separators carry none.
constexpr const char* item_id_key = "pelliquart-tray-item-id";

GtkWidget* make_entry(const std::shared_ptr<MenuEvents>& events, const TrayMenuItem& item) {
    if (item.kind == TrayMenuItemKind::Separator) return gtk_separator_menu_item_new();
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(entry), item_id_key, g_strdup(item.id.c_str()), g_free);
    auto* deliver = new std::function<void()>([events, id = item.id] { events->deliver({id}); });
    g_signal_connect_data(
        entry, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
        deliver, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags{});
    return entry;
}

const char* entry_id(GtkWidget* entry) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(entry), item_id_key));
}

GtkWidget* first_text_entry(GtkMenu* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* first = nullptr;
    for (GList* child = children; child && !first; child = child->next)
        if (entry_id(GTK_WIDGET(child->data))) first = GTK_WIDGET(child->data);
    g_list_free(children);
    return first;
}

GtkWidget* build_menu(const std::shared_ptr<MenuEvents>& events, const TrayMenu& menu) {
    GtkWidget* widget = gtk_menu_new();
    for (const auto& item : menu.items)
        gtk_menu_shell_append(GTK_MENU_SHELL(widget), make_entry(events, item));
    gtk_widget_show_all(widget);
    return widget;
}

// Brings the shown menu to `menu` while keeping the entries that stay: the bus names each entry by an id of
// its own, and a panel (or a user's click) that still holds the id of "Quit Application" from before a
// recording started or stopped must reach it. False where the entries that stay would change their order.
bool update_menu_in_place(GtkMenu* shown, const std::shared_ptr<MenuEvents>& events, const TrayMenu& menu) {
    std::map<std::string, GtkWidget*, std::less<>> kept;
    std::vector<std::string> kept_order;
    std::vector<GtkWidget*> dropped;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shown));
    for (GList* child = children; child; child = child->next) {
        auto* entry = GTK_WIDGET(child->data);
        const char* id = entry_id(entry);
        const auto wanted = id ? std::find_if(menu.items.begin(), menu.items.end(),
                                              [&](const TrayMenuItem& item) {
                                                  return item.kind == TrayMenuItemKind::Text && item.id == id;
                                              })
                               : menu.items.end();
        if (wanted == menu.items.end() || kept.contains(id)) {
            dropped.push_back(entry);
            continue;
        }
        kept.emplace(id, entry);
        kept_order.emplace_back(id);
    }
    g_list_free(children);
    std::vector<std::string> wanted_order;
    for (const auto& item : menu.items)
        if (item.kind == TrayMenuItemKind::Text && kept.contains(item.id)) wanted_order.push_back(item.id);
    if (wanted_order != kept_order) return false;

    for (GtkWidget* entry : dropped)
        gtk_widget_destroy(entry);
    int position = 0;
    for (const auto& item : menu.items) {
        const auto found = item.kind == TrayMenuItemKind::Text ? kept.find(item.id) : kept.end();
        if (found != kept.end()) {
            if (std::strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(found->second)), item.text.c_str()) != 0)
                gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), item.text.c_str());
        } else {
            GtkWidget* entry = make_entry(events, item);
            gtk_menu_shell_insert(GTK_MENU_SHELL(shown), entry, position);
            gtk_widget_show(entry);
        }
        ++position;
    }
    return true;
}

// Brings the indicator's menu to `menu`. The secondary target goes first: the library checks whether its
// target belongs to the menu by walking up from the target, and from an entry taken out of the menu that walk
// reaches a widget attached to nothing and asks a null widget for its parent. A menu replaced whole is
// destroyed once the indicator no longer refers to it or to any of its entries.
void apply_menu(AppIndicator* indicator, const std::shared_ptr<MenuEvents>& events, const TrayMenu& menu) {
    app_indicator_set_secondary_activate_target(indicator, nullptr);
    GtkMenu* previous = app_indicator_get_menu(indicator);
    if (previous && update_menu_in_place(previous, events, menu)) {
        app_indicator_set_secondary_activate_target(indicator, first_text_entry(previous));
        return;
    }
    GtkWidget* widget = build_menu(events, menu);
    if (previous) g_object_ref(previous);
    app_indicator_set_menu(indicator, GTK_MENU(widget));
    app_indicator_set_secondary_activate_target(indicator, first_text_entry(GTK_MENU(widget)));
    if (previous) {
        gtk_widget_destroy(GTK_WIDGET(previous));
        g_object_unref(previous);
    }
}

// Tells the quit entry's bus id, as the indicator's menu server exports it now. The entries that stay keep
// theirs when the menu changes; a menu replaced whole gives them new ones.
void tell_quit_entry(const State& state, AppIndicator* indicator) {
    const auto& quit = state.quit_entry;
    if (!quit.exported) return;
    GtkMenu* menu = app_indicator_get_menu(indicator);
    DbusmenuServer* server = nullptr;
    g_object_get(indicator, "dbus-menu-server", &server, nullptr);
    if (!menu || !server) {
        if (server) g_object_unref(server);
        return;
    }
    gchar* path = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_DBUS_OBJECT, &path, nullptr);
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* entry = GTK_WIDGET(child->data);
        const char* id = entry_id(entry);
        if (!id || quit.item_id != id) continue;
        DbusmenuMenuitem* item = dbusmenu_gtk_parse_get_cached_item(entry);
        if (item && path) quit.exported(path, dbusmenu_menuitem_get_id(item));
        break;
    }
    g_list_free(children);
    g_free(path);
    g_object_unref(server);
}

}  // namespace

std::expected<std::filesystem::path, std::string> tray_icon_folder(std::string_view identifier,
                                                                   const Environment& environment) {
    auto runtime = environment("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute()) {
        auto folder = std::filesystem::path(*runtime) / std::string(identifier);
        // The folder may be left from an older version with looser modes: it is made private either way.
        auto created = make_private_directory(folder);
        if (!created) return std::unexpected(created.error());
        return folder;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(identifier) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(fmt::format("cannot create a private folder for the tray icons: {}", pattern));
    return std::filesystem::path(pattern);
}

std::string tray_icon_file_name(std::string_view icon_id, const RgbaImage& image) {
    // FNV-1a over the size and the pixels: a name, not a defence against crafted images.
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (int value : {image.width, image.height})
        for (int shift = 0; shift < 32; shift += 8)
            mix(static_cast<std::uint8_t>(static_cast<unsigned>(value) >> shift));
    for (auto byte : image.pixels)
        mix(byte);
    return fmt::format("{}-{:016x}.png", icon_id, hash);
}

AppIndicatorTray::AppIndicatorTray(std::shared_ptr<MenuEvents> events, std::filesystem::path icon_folder,
                                   TrayQuitEntry quit_entry)
    : state_(std::make_shared<State>()) {
    state_->events = std::move(events);
    state_->folder = std::move(icon_folder);
    state_->quit_entry = std::move(quit_entry);
}

AppIndicatorTray::~AppIndicatorTray() {
    std::lock_guard lock(state_->mutex);
    for (auto& [id, icon] : state_->icons)
        g_object_unref(icon.indicator);
    state_->icons.clear();
}

ShellResult AppIndicatorTray::create_icon(const std::string& id, const RgbaImage& image, const TrayMenu& menu,
                                          TrayIconHandler) {
    std::lock_guard lock(state_->mutex);
    if (state_->icons.contains(id)) return std::unexpected(fmt::format("tray icon {} already exists", id));
    auto file = write_icon(*state_, id, image);
    if (!file) return std::unexpected(file.error());

    // The icon is named by its absolute file name rather than by a name in an icon theme path: without a
    // StatusNotifier host the library falls back to a status icon, and its theme-path code reads past the end
    // of GTK's search-path array.
    const std::string icon_path = file->string();
    AppIndicator* indicator =
        app_indicator_new(id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return std::unexpected(fmt::format("cannot create the tray icon {}", id));
    app_indicator_set_icon_full(indicator, icon_path.c_str(), "");
    apply_menu(indicator, state_->events, menu);
    tell_quit_entry(*state_, indicator);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    state_->icons.emplace(id, State::Icon{indicator, *file});
    return {};
}

bool AppIndicatorTray::has_icon(std::string_view id) const {
    std::lock_guard lock(state_->mutex);
    return state_->icons.contains(id);
}

ShellResult AppIndicatorTray::set_icon_image(std::string_view id, const RgbaImage& image) {
    std::expected<std::filesystem::path, std::string> file;
    {
        std::lock_guard lock(state_->mutex);
        auto found = state_->icons.find(id);
        if (found == state_->icons.end()) return std::unexpected(fmt::format("tray icon {} not found", id));
        file = write_icon(*state_, id, image);
        if (!file) return std::unexpected(file.error());
        found->second.file = *file;
    }
    // Outside the lock: on the main thread the change runs at once and takes the lock itself.
    on_main_loop([state = state_, id = std::string(id), name = file->string()] {
        std::lock_guard lock(state->mutex);
        auto icon = state->icons.find(id);
        if (icon != state->icons.end()) app_indicator_set_icon_full(icon->second.indicator, name.c_str(), "");
    });
    return {};
}

ShellResult AppIndicatorTray::set_icon_menu(std::string_view id, const TrayMenu& menu) {
    if (!has_icon(id)) return std::unexpected(fmt::format("tray icon {} not found", id));
    on_main_loop([state = state_, id = std::string(id), menu] {
        std::lock_guard lock(state->mutex);
        auto icon = state->icons.find(id);
        if (icon == state->icons.end()) return;
        apply_menu(icon->second.indicator, state->events, menu);
        tell_quit_entry(*state, icon->second.indicator);
    });
    return {};
}

std::expected<std::filesystem::path, std::string> AppIndicatorTray::icon_file(std::string_view id) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->icons.find(id);
    if (found == state_->icons.end()) return std::unexpected(fmt::format("tray icon {} not found", id));
    return found->second.file;
}

}  // namespace pelliquart::shell
