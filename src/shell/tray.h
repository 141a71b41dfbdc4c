// The status-area (tray) icon as the shell offers it: an icon by id with an image and a menu, whose menu
// clicks go to the application's menu listeners and whose icon gestures go to the icon's own handler.
// Knows nothing of the system that runs inside the shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/image.h"
#include "shell/shell.h"

namespace pelliquart::shell {

enum class TrayMenuItemKind { Text, Separator };

struct TrayMenuItem {
    TrayMenuItemKind kind = TrayMenuItemKind::Text;
    std::string id;    // text items only
    std::string text;  // text items only; enabled, without a keyboard shortcut
    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

struct TrayMenu {
    std::string id;
    std::vector<TrayMenuItem> items;
    friend bool operator==(const TrayMenu&, const TrayMenu&) = default;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

enum class TrayIconEventKind {
    Click,        // one press or release of a button on the icon
    DoubleClick,  // a second click in quick succession
};

struct TrayIconEvent {
    std::string tray_id;
    TrayIconEventKind kind = TrayIconEventKind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

using TrayIconHandler = std::function<void(const TrayIconEvent&)>;

class TrayHost {
  public:
    virtual ~TrayHost() = default;

    // Creates the icon. Clicks on its menu's items reach the application's menu listeners; clicks on the icon
    // reach `handler`, on the main thread, where the tray reports them.
    virtual ShellResult create_icon(const std::string& id, const RgbaImage& image, const TrayMenu& menu,
                                    TrayIconHandler handler) = 0;

    // Whether an icon of that id exists. Safe from any thread.
    virtual bool has_icon(std::string_view id) const = 0;

    // Replace the icon's image or menu. Safe from any thread: the change reaches the tray on the main thread,
    // and these return once it is queued.
    virtual ShellResult set_icon_image(std::string_view id, const RgbaImage& image) = 0;
    virtual ShellResult set_icon_menu(std::string_view id, const TrayMenu& menu) = 0;
};

}  // namespace pelliquart::shell
