/*
 * Trims WebKit's page context menu down to editing items: page_menu_keeps decides per stock
 * action, and keep_page_menu_items walks the menu once, collecting what to drop, and removes it
 * afterwards, with separators surviving only between kept items.
 */
#include "shell/gtk/page_context_menu.h"

#include <vector>

namespace pelliquart::shell {

// Any action not listed, navigation ones included, falls to the default and is dropped.
bool page_menu_keeps(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return true;
        default:
            return false;
    }
}

bool keep_page_menu_items(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> dropped;
    // A separator is kept only between two kept items: it is held back until the next kept item comes.
    WebKitContextMenuItem* pending_separator = nullptr;
    bool any_kept = false;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // Example: items [sep, Reload, Copy, sep, sep, Paste, sep]: the first separator goes
            // as nothing is kept yet, Reload goes, the separator after Copy is held, the next one
            // is dropped as one is already held, and the last is still held at the end.
            if (!any_kept || pending_separator != nullptr)
                dropped.push_back(item);
            else
                pending_separator = item;
            continue;
        }
        if (!page_menu_keeps(webkit_context_menu_item_get_stock_action(item))) {
            dropped.push_back(item);
            continue;
        }
        any_kept = true;
        pending_separator = nullptr;
    }
    // A separator still held here has no kept item after it, so it would end the menu.
    if (pending_separator != nullptr) dropped.push_back(pending_separator);
    // Removed once the walk is done: removing frees the list node the walk stands on.
    for (auto* item : dropped)
        webkit_context_menu_remove(menu, item);
    return any_kept;
}

}  // namespace pelliquart::shell
