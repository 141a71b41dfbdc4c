/*
 * Tests the check that decides whether a text is already exactly in the writer's form, for macro
 * events and for event groups, so that such a text can be passed on without being read and
 * rewritten. Each case pairs that check with the reader. A text the check accepts must read and
 * write back byte for byte. A text it rejects may still read and then be rewritten in the writer's
 * spelling, or it may be refused outright. Writer output built from awkward numbers and keys is
 * also fed back to the check.
 */
#include "model/json_written_form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/macro_event.h"
#include "model/step_group.h"

namespace pelliquart {
namespace {

// A text taken as written must read, and write back as exactly itself: it is passed on in place of that.
void expect_passes_on_unchanged(std::string_view text) {
    // The text is read in full, failing with the reader's own message if it does not read, and the
    // writer must then reproduce the input exactly.
    auto events = parse_macro_event_json(text);
    ASSERT_TRUE(events.has_value()) << events.error().message;
    EXPECT_EQ(write_macro_events_json(*events), text);
}

// Puts levels of empty arrays inside one event's flags, so the total depth is levels plus two,
// counting the outer list and the record.
std::string nested_flags(int levels) {
    return R"([{"time":1.0,"type":5,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":)" +
           std::string(levels, '[') + std::string(levels, ']') + "}]";
}

// A click event in written form with one optional member, clickCount, placed after flags.
constexpr const char* plain_event =
    R"([{"time":0.25,"type":1,"x":10.0,"y":20.5,"clickType":"left","keyCode":null,"flags":["shift"],)"
    R"("clickCount":1}])";

TEST(WrittenForm, EventTexts) {
    struct Case {
        const char* name;
        std::string text;
        bool written;
        bool reads;  // whether the reader takes it at all
    };
    const std::string head = R"([{"time":1.5,"type":5,"x":null,"y":null,"clickType":null,"keyCode":null,)";
    // Every case the check accepts is one the reader takes too; the reverse does not hold, as the
    // middle group shows.
    const Case cases[] = {
        {"empty list", "[]", true, true},
        {"plain click", plain_event, true, true},
        {"element and detected action",
         head +
             R"("flags":null,"element":{"role":"AXButton","subrole":null,"title":"Sävë","identifier":null,)"
             R"("appBundleId":"org.example","path":"AXWindow > AXButton[Save]","detectedType":)"
             R"({"category":"toggle","action":"toggle_checkbox","targetState":true},"originalX":1.0,)"
             R"("originalY":-0.0}}])",
         true, true},
        {"free-form flags in key order", head + R"("flags":{"a":[1,-2,0.5,"x",true,null],"b":{}}}])", true,
         true},
        // Texts the reader takes but the writer would spell otherwise: read and written again.
        {"whitespace", "[ ]", false, true},
        {"trailing newline", "[]\n", false, true},
        {"members out of order", R"([{"type":5,"time":1.5}])", false, true},
        {"unknown member", head + R"("flags":null,"extra":1}])", false, true},
        {"whole number as a float", head + R"("flags":null,"scrollDx":2}])", false, true},
        {"exponent where the writer writes decimals", R"([{"time":1e2,"type":5}])", false, true},
        {"trailing fraction zero", R"([{"time":1.50,"type":5}])", false, true},
        {"escaped string",
         R"([{"time":1.5,"type":5,"x":null,"y":null,"clickType":"l\u0065ft","keyCode":null,"flags":null}])",
         false, true},
        {"left-out member given as null", head + R"("flags":null,"scrollDx":null}])", false, true},
        {"required members only", R"([{"time":1.5,"type":5}])", false, true},
        {"free-form keys out of order", head + R"("flags":{"b":1,"a":2}}])", false, true},
        {"free-form key repeated", head + R"("flags":{"a":1,"a":2}}])", false, true},
        {"free-form float spelt long", head + R"("flags":[1.50]}])", false, true},
        {"free-form integer beyond 64 bits", head + R"("flags":[18446744073709551616]}])", false, true},
        {"record as an array", R"([[1.5,5,null,null,null,null,null,null,null,null,null]])", false, true},
        {"negative zero integer", head + R"("flags":[-0]}])", false, true},
        // Texts the reader refuses.
        {"missing type", R"([{"time":1.5}])", false, false},
        {"type beyond 32 bits", R"([{"time":1.5,"type":4294967296}])", false, false},
        {"negative type", R"([{"time":1.5,"type":-1}])", false, false},
        {"fractional type", R"([{"time":1.5,"type":1.0}])", false, false},
        {"null time", R"([{"time":null,"type":5}])", false, false},
        {"unknown category",
         head + R"("flags":null,"element":{"role":null,"subrole":null,"title":null,"identifier":null,)"
                R"("appBundleId":null,"path":null,"detectedType":{"category":"nope","action":"a"},)"
                R"("originalX":1.0,"originalY":1.0}}])",
         false, false},
        {"unterminated", R"([{"time":1.5,"type":5)", false, false},
        {"control character in a string",
         "[{\"time\":1.5,\"type\":5,\"x\":null,\"y\":null,\"clickType\":\"a\tb\",\"keyCode\":null,"
         "\"flags\":null}]",
         false, false},
        {"nested beyond the limit", nested_flags(200), false, false},
        {"text after the list", "[]x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is compared with its expectation, and separately the reader must take or
        // refuse the text as the table says.
        EXPECT_EQ(is_written_macro_events_json(c.text), c.written);
        EXPECT_EQ(parse_macro_event_json(c.text).has_value(), c.reads);
        // The round trip follows the check's own verdict rather than the table, so a text the
        // check wrongly accepts must still come back unchanged.
        if (is_written_macro_events_json(c.text)) expect_passes_on_unchanged(c.text);
    }
}

// What the writer writes for finite numbers is taken as written: numbers of every spelling it has, integers
// and keys at their limits. (A float that is not finite is written as null, which reads back as absent: such
// a text is left to the reader, as the table above shows for a left-out member given as null.)
TEST(WrittenForm, WriterOutputIsTakenAsWritten) {
    // The times cover each spelling the float writer has: plain decimals, exponents both large and
    // small, negative zero, the smallest subnormal, and 1e15 + 1 beside the boundary where
    // decimals give way to exponents.
    const double times[] = {0.0,    -0.0,  0.1,    1e16,   1e-7,     123456789.123,
                            5e-324, 1e300, 2.5e-5, 1234.5, 1e15 + 1, 0.30000000000000004};
    std::vector<MacroEvent> events;
    for (const double time : times) {
        MacroEvent event;
        event.time = time;
        // The largest 32-bit type puts the required integer member at its limit.
        event.type = std::numeric_limits<std::uint32_t>::max();
        event.x = -time;
        event.key_code = 0;
        // The flags hold an empty key, a key with the DEL character (which the writer leaves
        // unescaped), and the largest unsigned and the smallest signed 64-bit integers.
        event.flags = Json::parse(R"({"": [], "a\u007f": 18446744073709551615, "b": -9223372036854775808})");
        // Setting scroll_dy makes an optional float member appear after flags in the written text.
        event.scroll_dy = time;
        events.push_back(std::move(event));
    }
    const std::string text = write_macro_events_json(events);
    EXPECT_TRUE(is_written_macro_events_json(text)) << text;
    expect_passes_on_unchanged(text);
}

TEST(WrittenForm, GroupTexts) {
    struct Case {
        const char* name;
        const char* text;
        bool written;
    };
    // Only groups spelt as the writer spells them are accepted: metadata is either left out or an
    // object, never null, and the step type must be a known one.
    const Case cases[] = {
        {"group with metadata",
         R"([{"id":"grp-0","type":"mouse_move","summary":"Move","startTime":0.0,"endTime":1.5,"events":[],)"
         R"("eventIndices":[0,18446744073709551615],"metadata":{"count":2}}])",
         true},
        {"group without metadata",
         R"([{"id":"grp-0","type":"pixel_wait","summary":"","startTime":0.0,"endTime":0.0,"events":[],)"
         R"("eventIndices":[]}])",
         true},
        {"metadata given as null",
         R"([{"id":"grp-0","type":"wait","summary":"","startTime":0.0,"endTime":0.0,"events":[],)"
         R"("eventIndices":[],"metadata":null}])",
         false},
        {"unknown step type",
         R"([{"id":"grp-0","type":"jump","summary":"","startTime":0.0,"endTime":0.0,"events":[],)"
         R"("eventIndices":[]}])",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_written_macro_event_groups_json(c.text), c.written);
        // Rejected texts are not read here; only accepted ones must read and then write back as
        // themselves.
        if (!c.written) continue;
        auto groups = parse_macro_event_group_json(c.text);
        ASSERT_TRUE(groups.has_value()) << groups.error().message;
        EXPECT_EQ(write_macro_event_groups_json(*groups), c.text);
    }
}

}  // namespace
}  // namespace pelliquart
