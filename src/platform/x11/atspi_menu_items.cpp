#include "platform/x11/private/atspi_menu_items.h"

#include <atspi/atspi-constants.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace pelliquart::platform::x11::atspi {
namespace {

// What a user picks in a menu that has popped up.
constexpr std::array menu_item_roles = {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM,
                                        ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_MENU,
                                        ATSPI_ROLE_TEAROFF_MENU_ITEM};
// What a user picks in a list that has popped up (a combo box's list, a completion list): its rows, or the
// cells a tree view makes of them.
constexpr std::array list_item_roles = {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_TABLE_CELL, ATSPI_ROLE_TREE_ITEM,
                                        ATSPI_ROLE_TABLE_ROW};

// What a user picks in a pop-over drawn inside its window: the menu model's items are buttons there.
constexpr std::array control_roles = {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_RADIO_BUTTON,
                                      ATSPI_ROLE_TOGGLE_BUTTON};

bool is_menu_item(std::uint32_t role) {
    return std::find(menu_item_roles.begin(), menu_item_roles.end(), role) != menu_item_roles.end();
}

bool is_list_item(std::uint32_t role) {
    return std::find(list_item_roles.begin(), list_item_roles.end(), role) != list_item_roles.end();
}

// The showing elements below `top` whose role `wanted` takes, for a bridge that offers no Collection (Qt 5):
// a walk over the showing elements, a level at a time with each level's calls sent together. Bounded, since
// an application may show a long list.
std::vector<ObjectRef> showing_below(const ObjectRef& top, const std::function<bool(std::uint32_t)>& wanted) {
    constexpr std::size_t max_elements = 2048;
    constexpr int max_depth = 16;
    std::vector<ObjectRef> items;
    std::vector<ObjectRef> level{top};
    std::size_t seen = 0;
    for (int depth = 0; depth < max_depth && !level.empty() && seen < max_elements; ++depth) {
        struct Calls {
            std::size_t role;
            std::size_t states;
            std::size_t children;
        };
        CallBatch batch;
        std::vector<Calls> calls;
        // Of the top, which is no item and is known to show, only its children are asked.
        constexpr std::size_t not_asked = SIZE_MAX;
        for (const auto& object : level) {
            calls.push_back(
                {depth == 0 ? not_asked : batch.add(object, accessible_interface, "GetRole", nullptr, "(u)"),
                 depth == 0 ? not_asked
                            : batch.add(object, accessible_interface, "GetState", nullptr, "(au)"),
                 add_children(batch, object)});
        }
        std::vector<ObjectRef> next;
        for (std::size_t index = 0; index < level.size(); ++index) {
            const auto role = depth == 0 ? std::nullopt : role_from(batch.take(calls[index].role));
            const auto states = depth == 0 ? std::nullopt : states_from(batch.take(calls[index].states));
            GVariant* children = batch.take(calls[index].children);
            const bool showing = depth == 0 || (states && has_state(*states, ATSPI_STATE_SHOWING));
            if (depth > 0 && showing && role && wanted(*role)) items.push_back(level[index]);
            if (!children) continue;
            if (showing) {
                for (auto& child : children_from(children)) {
                    if (seen++ >= max_elements) break;
                    next.push_back(std::move(child));
                }
            }
            g_variant_unref(children);
        }
        level = std::move(next);
    }
    return items;
}

// The showing menu items below an application. Qt lists its pop-up menus below the menu bar items that open
// them, not among its windows.
std::vector<ObjectRef> showing_menu_items_below(const ObjectRef& app) {
    return showing_below(app, is_menu_item);
}

// Each of `items` with its place on the screen; those without one are left out.
std::vector<PlacedMenuItem> placed(const std::vector<ObjectRef>& items) {
    CallBatch batch;
    std::vector<std::size_t> calls;
    for (const auto& item : items) {
        calls.push_back(batch.add(item, component_interface, "GetExtents",
                                  g_variant_new("(u)", screen_coordinates), "((iiii))"));
    }
    std::vector<PlacedMenuItem> found;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (const auto extents = extents_from(batch.take(calls[index])))
            found.push_back({items[index], *extents});
    }
    return found;
}

bool is_control(std::uint32_t role) {
    return std::find(control_roles.begin(), control_roles.end(), role) != control_roles.end();
}

}  // namespace

std::vector<PlacedMenuItem> showing_items_below(const ObjectRef& popover) {
    return placed(showing_below(popover, [](std::uint32_t role) {
        return is_menu_item(role) || is_list_item(role) || is_control(role);
    }));
}

std::vector<PlacedMenuItem> showing_menu_items(std::int32_t owner, const std::vector<ObjectRef>& apps) {
    std::array<std::int32_t, 2> states{};
    states[ATSPI_STATE_SHOWING / 32] |= std::int32_t(1u << (ATSPI_STATE_SHOWING % 32));
    std::array<std::int32_t, 4> roles{};
    for (const AtspiRole role : menu_item_roles) {
        roles[role / 32] |= std::int32_t(1u << (role % 32));
    }
    std::vector<PlacedMenuItem> found;
    for (const auto& app : apps) {
        if (pid_of(app) != owner) continue;
        GVariant* rule = g_variant_new(
            "(@aii@a{ss}i@aii@asib)",
            g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, states.data(), states.size(),
                                      sizeof(std::int32_t)),
            ATSPI_Collection_MATCH_ALL, g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0),
            ATSPI_Collection_MATCH_ALL,
            g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, roles.data(), roles.size(), sizeof(std::int32_t)),
            ATSPI_Collection_MATCH_ANY, g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
            ATSPI_Collection_MATCH_ALL, FALSE);
        // Every match (count 0), children of children included.
        GVariant* reply = call(app, "org.a11y.atspi.Collection", "GetMatches",
                               g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                                             std::uint32_t(ATSPI_Collection_SORT_ORDER_CANONICAL), 0, TRUE),
                               "(a(so))");
        std::vector<ObjectRef> items;
        if (reply) {
            items = children_from(reply);
            g_variant_unref(reply);
        } else {
            items = showing_menu_items_below(app);
        }
        for (auto& item : placed(items))
            found.push_back(std::move(item));
    }
    return found;
}

std::vector<PlacedMenuItem> showing_items_in(const std::vector<ObjectRef>& candidates, const Extents& area) {
    // A window's frame and the pop-up's may differ by a border that one of them counts.
    constexpr int tolerance = 4;
    const auto covers = [&](const Extents& extents) {
        return std::abs(extents.x - area.x) <= tolerance && std::abs(extents.y - area.y) <= tolerance &&
               std::abs(extents.width - area.width) <= 2 * tolerance &&
               std::abs(extents.height - area.height) <= 2 * tolerance;
    };
    for (const auto& [root, extents] : placed(candidates)) {
        // The pop-up's own element: the items of the window it popped up over lie under it too.
        if (covers(extents)) return showing_items_below(root);
    }
    return {};
}

std::vector<PlacedMenuItem> showing_list_items(std::int32_t owner, const std::vector<ObjectRef>& apps,
                                               const Extents& area) {
    for (const auto& app : apps) {
        if (pid_of(app) != owner) continue;
        CallBatch batch;
        const auto listed = add_children(batch, app);
        if (auto items = showing_items_in(children_of(app, batch.take(listed)), area); !items.empty())
            return items;
    }
    return {};
}

std::optional<ObjectRef> menu_item_at(Point point, std::int32_t owner, const std::vector<ObjectRef>& apps) {
    std::optional<ObjectRef> best;
    double best_area = 0;
    for (const auto& [item, extents] : showing_menu_items(owner, apps)) {
        if (!contains(extents, point)) continue;
        const double area = double(extents.width) * extents.height;
        if (!best || area < best_area) {
            best = item;
            best_area = area;
        }
    }
    return best;
}

}  // namespace pelliquart::platform::x11::atspi
