// What the pages' context menus offer: the editing items of a text field or a selection (Cut, Copy, Paste and
// the like), never an item that navigates. A Reload, Back or Forward would throw away the page's state, an
// editor's unsaved changes among it, without anything asking. Private to src/shell/gtk.
#pragma once

#include <webkit2/webkit2.h>

namespace pelliquart::shell {

// Whether a page's menu keeps WebKit's item of this stock action.
bool page_menu_keeps(WebKitContextMenuAction action);

// Leaves only the items that `page_menu_keeps`, without separators at either end or two in a row; answers
// whether any item is left to show.
bool keep_page_menu_items(WebKitContextMenu* menu);

}  // namespace pelliquart::shell
