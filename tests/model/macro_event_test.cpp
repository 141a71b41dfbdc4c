/*
 * Tests reading macro event lists from JSON text and from parsed values, and writing them back.
 * Each input runs through both readers and is judged against an outcome: either the events written
 * back in the writer's fixed member order, or an error kind with the start of its message, where
 * text errors must also carry a line position. Further tests cover the failures only text can
 * produce, the decoding of escapes, how the writer spells absent and non-finite members, the
 * key-sorted value form, and that a cloned event owns its own data.
 */
#include "model/macro_event.h"

#include "model/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace pelliquart {
namespace {

// How one input should fare: read, then written back as `written`; or refused with `kind` and a message that
// begins with `message`.
MacroEvent event_at(double time, std::uint32_t type) {
    // Sets only the two required members. Every optional keeps its default, which the writer
    // prints as null for x, y, clickType, keyCode and flags and leaves out for later members such
    // as scrollDy.
    MacroEvent event;
    event.time = time;
    event.type = type;
    return event;
}

// kind is compared only when ok is false; it defaults to Syntax, so success outcomes need not name
// one.
struct Outcome {
    bool ok;
    std::string text;  // the written form when ok, else the start of the message
    ReadErrorKind kind = ReadErrorKind::Syntax;
};

Outcome reads_as(std::string written) {
    return {true, std::move(written)};
}
Outcome fails(ReadErrorKind kind, std::string message) {
    return {false, std::move(message), kind};
}

// The flags hold levels of nested empty arrays under the outer list and the event record, so the
// depth reached is levels plus two. With 125 levels the depth is 127 and the text reads; with 126
// it is 128 and hits the recursion limit.
std::string nested_flags(int levels) {
    return R"([{"time":1,"type":5,"flags":)" + std::string(levels, '[') + std::string(levels, ']') + "}]";
}

void expect_outcome(const std::expected<std::vector<MacroEvent>, ReadError>& result, const Outcome& expected,
                    bool text_form) {
    // A success is judged by the written form, which shows the reader's normalising, such as
    // integers turned into floats and flags keys sorted.
    if (expected.ok) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(write_macro_events_json(*result), expected.text);
        return;
    }
    // The streamed text is built only when the assertion fails, which is exactly when result holds
    // events to write.
    ASSERT_FALSE(result.has_value()) << write_macro_events_json(*result);
    EXPECT_EQ(result.error().kind, expected.kind) << result.error().message;
    // Messages are compared by prefix, since the text reader appends a position that the value
    // reader lacks.
    EXPECT_EQ(result.error().message.substr(0, expected.text.size()), expected.text)
        << result.error().message;
    // Only text-reader errors carry a position, so this check is skipped for values.
    if (text_form) {
        EXPECT_NE(result.error().message.find(" at line "), std::string::npos) << result.error().message;
    }
}

// The written form of an event that has only time and type, which is the expected result of
// several cases.
constexpr const char* minimal =
    R"([{"time":1.5,"type":5,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":null}])";

// Inputs read alike by the text reader and the value reader.
TEST(MacroEventReader, BothFormsAgree) {
    struct Case {
        const char* name;
        std::string input;
        Outcome expected;
    };
    const std::string nulls = R"(,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":null)";
    // The cases show how values map to events. Objects may list keys in any order, or the event
    // may use the eleven-element array form. Unknown keys are skipped together with their values,
    // and null optionals count as absent. Integers are accepted for floats, but floats are refused
    // for integers even when written 5e0. A category may be a string or a map with one null-valued
    // key.
    const Case cases[] = {
        {"empty list", "[]", reads_as("[]")},
        {"object form", R"([{"type":5,"time":1.5}])", reads_as(minimal)},
        {"array form", R"([[1.5,5,null,null,null,null,null,null,null,null,null]])", reads_as(minimal)},
        {"unknown key skipped with its value", R"([{"time":1.5,"id":{"deep":[1,{"a":null}]},"type":5}])",
         reads_as(minimal)},
        {"null optionals are absent",
         R"([{"time":1.5,"type":5,"scrollDx":null,"clickCount":null,"element":null,"flags":null}])",
         reads_as(minimal)},
        {"integer time becomes a float", R"([{"time":3,"type":1}])",
         reads_as(R"([{"time":3.0,"type":1)" + nulls + "}]")},
        {"full event",
         R"([{"time":0.25,"type":1,"x":10,"y":20.5,"clickType":"left","keyCode":0,"flags":["cmd","shift"],)"
         R"("scrollDx":0,"scrollDy":-3,"clickCount":2,"element":{"role":"AXButton","title":"OK",)"
         R"("detectedType":{"category":"toggle","action":"press","targetState":true},"originalX":10,"originalY":20.5}}])",
         reads_as(
             R"([{"time":0.25,"type":1,"x":10.0,"y":20.5,"clickType":"left","keyCode":0,"flags":["cmd","shift"],)"
             R"("scrollDx":0.0,"scrollDy":-3.0,"clickCount":2,"element":{"role":"AXButton","subrole":null,)"
             R"("title":"OK","identifier":null,"appBundleId":null,"path":null,"detectedType":{"category":)"
             R"("toggle","action":"press","targetState":true},"originalX":10.0,"originalY":20.5}}])")},
        {"flags kept as given", R"([{"time":1,"type":10,"flags":{"b":1,"a":[]}}])",
         reads_as(
             R"([{"time":1.0,"type":10,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":{"a":[],"b":1}}])")},
        {"largest u32", R"([{"time":1,"type":10,"keyCode":4294967295}])",
         reads_as(
             R"([{"time":1.0,"type":10,"x":null,"y":null,"clickType":null,"keyCode":4294967295,"flags":null}])")},
        {"category as a single-key map",
         R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
         R"("detectedType":{"category":{"dock":null},"action":"open"}}}])",
         reads_as(
             R"([{"time":1.0,"type":1)" + nulls +
             R"(,"element":{"role":null,"subrole":null,"title":null,"identifier":null,"appBundleId":null,)"
             R"("path":null,"detectedType":{"category":"dock","action":"open"},"originalX":1.0,"originalY":2.0}}])")},
        {"window with its class",
         R"([{"time":1,"type":1,"window":{"appId":"a","title":"T","x":1,"y":2,"windowClass":"Editor"}}])",
         reads_as(R"([{"time":1.0,"type":1)" + nulls +
                  R"(,"window":{"appId":"a","title":"T","x":1.0,"y":2.0,"windowClass":"Editor"}}])")},
        {"window recorded before its class was kept", R"([{"time":1,"type":1,"window":{"x":1,"y":2}}])",
         reads_as(R"([{"time":1.0,"type":1)" + nulls + R"(,"window":{"x":1.0,"y":2.0}}])")},
        {"window in array form, which keeps its four members",
         R"([{"time":1,"type":1,"window":["a","T",1,2]}])",
         reads_as(R"([{"time":1.0,"type":1)" + nulls +
                  R"(,"window":{"appId":"a","title":"T","x":1.0,"y":2.0}}])")},
        {"missing time and type names time", R"([{"x":1}])",
         fails(ReadErrorKind::MissingField, "missing field `time`")},
        {"empty element names originalX", R"([{"time":1,"type":1,"element":{}}])",
         fails(ReadErrorKind::MissingField, "missing field `originalX`")},
        {"keys are case-sensitive", R"([{"Time":1,"type":1}])",
         fails(ReadErrorKind::MissingField, "missing field `time`")},
        {"u32 written 5.0", R"([{"time":1,"type":5.0}])",
         fails(ReadErrorKind::InvalidType, "invalid type: floating point `5.0`, expected u32")},
        {"u32 written 5e0", R"([{"time":1,"type":5e0}])",
         fails(ReadErrorKind::InvalidType, "invalid type: floating point `5.0`, expected u32")},
        {"u32 given -1", R"([{"time":1,"type":1,"keyCode":-1}])",
         fails(ReadErrorKind::InvalidValue, "invalid value: integer `-1`, expected u32")},
        {"u32 given 2^32", R"([{"time":1,"type":1,"keyCode":4294967296}])",
         fails(ReadErrorKind::InvalidValue, "invalid value: integer `4294967296`, expected u32")},
        {"null in a required float", R"([{"time":null,"type":1}])",
         fails(ReadErrorKind::InvalidType, "invalid type: null, expected f64")},
        {"text where a float belongs", R"([{"time":"1","type":1}])",
         fails(ReadErrorKind::InvalidType, "invalid type: string \"1\", expected f64")},
        {"object where text belongs", R"([{"time":1,"type":1,"clickType":{}}])",
         fails(ReadErrorKind::InvalidType, "invalid type: map, expected a string")},
        {"list must be an array", R"({"time":1,"type":1})",
         fails(ReadErrorKind::InvalidType, "invalid type: map, expected a sequence")},
        {"event must be a record", R"([1])",
         fails(ReadErrorKind::InvalidType, "invalid type: integer `1`, expected struct MacroEvent")},
        {"array form too short", R"([[1.5,5,null,null,null,null,null,null,null,null]])",
         fails(ReadErrorKind::InvalidLength,
               "invalid length 10, expected struct MacroEvent with 11 elements")},
        {"category differs in case",
         R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
         R"("detectedType":{"category":"Dock","action":"a"}}}])",
         fails(ReadErrorKind::UnknownVariant,
               "unknown variant `Dock`, expected one of `window_control`, `dock`, "
               "`menu`, `menu_extra`, `toggle`, `system`, `generic`")},
        {"category without underscore",
         R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
         R"("detectedType":{"category":"menuextra","action":"a"}}}])",
         fails(ReadErrorKind::UnknownVariant, "unknown variant `menuextra`")},
        {"category map with a value",
         R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
         R"("detectedType":{"category":{"dock":1},"action":"a"}}}])",
         fails(ReadErrorKind::InvalidType, "invalid type: integer `1`, expected unit")},
        {"one bad event refuses the list", R"([{"time":1,"type":1},{"time":2,"type":-1}])",
         fails(ReadErrorKind::InvalidValue, "invalid value: integer `-1`, expected u32")},
    };
    // Each input is read once as text and once after Json::parse, which must itself accept the
    // input; both readers must give the same outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("text");
            expect_outcome(parse_macro_event_json(c.input), c.expected, true);
        }
        {
            SCOPED_TRACE("value");
            expect_outcome(macro_event_from_value(Json::parse(c.input)), c.expected, false);
        }
    }
}

// Inputs the two forms treat differently: text has syntax, duplicates and trailing input; values do not.
TEST(MacroEventReader, FormsDifferWhereTextHasMore) {
    struct Case {
        const char* name;
        std::string input;
        Outcome text;
        Outcome value;
    };
    // With twelve elements, the text reader reports trailing characters past the eleven it
    // expects, while the value reader reports the full length.
    const std::string too_long = R"([[1.5,5,null,null,null,null,null,null,null,null,null,null]])";
    // A null category and a two-key category map get a specific type or value error from the value
    // reader, but the text reader refuses both as a syntax error at the value.
    const std::string category_null = R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
                                      R"("detectedType":{"category":null,"action":"a"}}}])";
    const std::string category_two =
        R"([{"time":1,"type":1,"element":{"originalX":1,"originalY":2,)"
        R"("detectedType":{"category":{"dock":null,"menu":null},"action":"a"}}}])";
    const Case cases[] = {
        {"array form too long", too_long, fails(ReadErrorKind::Syntax, "trailing characters"),
         fails(ReadErrorKind::InvalidLength, "invalid length 12, expected fewer elements in array")},
        {"category null", category_null, fails(ReadErrorKind::Syntax, "expected value"),
         fails(ReadErrorKind::InvalidType, "invalid type: null, expected string or map")},
        {"category map with two keys", category_two, fails(ReadErrorKind::Syntax, "expected value"),
         fails(ReadErrorKind::InvalidValue, "invalid value: map, expected map with a single key")},
        {"depth 127", nested_flags(125),
         reads_as(R"([{"time":1.0,"type":5,"x":null,"y":null,"clickType":null,)"
                  R"("keyCode":null,"flags":)" +
                  std::string(125, '[') + std::string(125, ']') + "}]"),
         reads_as(R"([{"time":1.0,"type":5,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":)" +
                  std::string(125, '[') + std::string(125, ']') + "}]")},
        {"depth 128", nested_flags(126), fails(ReadErrorKind::Syntax, "recursion limit exceeded"),
         fails(ReadErrorKind::Syntax, "recursion limit exceeded")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_outcome(parse_macro_event_json(c.input), c.text, true);
        expect_outcome(macro_event_from_value(Json::parse(c.input)), c.value, false);
    }
}

// These errors can come only from the text reader: duplicate keys, syntax, and numbers out of
// range, each with its kind and the start of its message.
TEST(MacroEventReader, TextOnlyFailuresCarryLineAndColumn) {
    struct Case {
        const char* name;
        std::string input;
        ReadErrorKind kind;
        const char* message;
    };
    // Columns count from 1 on the line where the error sits. In the not-a-value case, the second
    // line has two spaces, the six-character key, a colon and a space before x, so x is at column
    // 11.
    const Case cases[] = {
        {"duplicate key", R"([{"time":1,"type":1,"time":2}])", ReadErrorKind::DuplicateField,
         "duplicate field `time` at line 1 column "},
        {"trailing text", R"([] x)", ReadErrorKind::Syntax, "trailing characters at line 1 column 4"},
        {"input ends inside", "[{\"time\":1,\n\"type\":", ReadErrorKind::Syntax,
         "EOF while parsing a value at line 2 column 7"},
        {"not a value", "[{\"time\":1,\n  \"type\": x}]", ReadErrorKind::Syntax,
         "expected value at line 2 column 11"},
        {"trailing comma", R"([{"time":1,"type":1},])", ReadErrorKind::Syntax, "trailing comma"},
        {"unterminated string", R"([{"time":1,"type":1,"clickType":"le)", ReadErrorKind::Syntax,
         "EOF while parsing a string"},
        {"leading zero", R"([{"time":01,"type":1}])", ReadErrorKind::Syntax, "invalid number"},
        {"raw control character", "[{\"time\":1,\"type\":1,\"clickType\":\"a\tb\"}]", ReadErrorKind::Syntax,
         "control character"},
        {"number out of range", R"([{"time":1e400,"type":1}])", ReadErrorKind::Syntax, "number out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_macro_event_json(c.input);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().message.substr(0, std::string_view(c.message).size()), c.message)
            << result.error().message;
    }
    // A plain input still reads through the value path, which has no text in which these errors
    // could arise.
    EXPECT_TRUE(macro_event_from_value(Json::parse(R"([{"time":1,"type":1}])")).has_value());
}

TEST(MacroEventReader, EscapedStringsAreDecoded) {
    const auto events = parse_macro_event_json(
        R"([{"time":1,"type":1,"clickType":"a\"\\\/\n\u00e9\ud83d\ude00","element":{"title":"\u0000","originalX":0,"originalY":0}}])");
    ASSERT_TRUE(events.has_value()) << events.error().message;
    EXPECT_EQ((*events)[0].click_type, "a\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
    // An escaped NUL is kept inside the string, so the expected value is built with an explicit
    // length of one.
    EXPECT_EQ((*events)[0].element->title, std::string(1, '\0'));
}

// Stored texts in this form are passed on by a load unread: a change to them is a change of the written
// form, and event_text_form (model/app_state.h) must be raised with it.
TEST(MacroEventWriter, WritesDeclaredOrderAndAbsenceRules) {
    const MacroEvent minimal_event = event_at(1200.0, 5);
    // Integral floats keep their .0, and the five members from x to flags are written even when
    // unset, as null.
    EXPECT_EQ(write_macro_events_json({minimal_event}),
              R"([{"time":1200.0,"type":5,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":null}])");

    MacroEvent scroll = event_at(1e16, 22);
    scroll.scroll_dy = 1.5e-7;
    scroll.click_count = 2;
    // Optional members such as scrollDy and clickCount appear only when set, after flags; 1e16 and
    // 1.5e-7 take exponent form.
    EXPECT_EQ(write_macro_events_json({scroll}),
              R"([{"time":1e16,"type":22,"x":null,"y":null,"clickType":null,"keyCode":null,"flags":null,)"
              R"("scrollDy":1.5e-7,"clickCount":2}])");

    // Non-finite floats are written as null, yet scrollDx still appears because it is set.
    // Negative zero keeps its sign, 1e15 stays decimal, and an empty flags array is written as []
    // rather than null.
    MacroEvent odd = event_at(std::nan(""), 1);
    odd.x = -0.0;
    odd.y = 1e15;
    odd.scroll_dx = HUGE_VAL;
    odd.click_type = "say \"hi\"\n";
    odd.flags = Json::array();
    EXPECT_EQ(
        write_macro_events_json({odd}),
        R"([{"time":null,"type":1,"x":-0.0,"y":1000000000000000.0,"clickType":"say \"hi\"\n","keyCode":null,)"
        R"("flags":[],"scrollDx":null}])");
}

TEST(MacroEventWriter, NonFiniteFloatsReadBackOnlyWhereOptional) {
    MacroEvent event = event_at(1, 22);
    event.x = std::nan("");
    event.scroll_dx = HUGE_VAL;
    // NaN and infinity are written as null, and an optional member given as null reads back as
    // absent, so both values are lost rather than refused.
    auto again = parse_macro_event_json(write_macro_events_json({event}));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_FALSE((*again)[0].x.has_value());
    EXPECT_FALSE((*again)[0].scroll_dx.has_value());

    // time is required, so the null written for it is refused as an invalid type.
    event.time = std::nan("");
    again = parse_macro_event_json(write_macro_events_json({event}));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, ReadErrorKind::InvalidType);
}

TEST(MacroEventValue, ValueFormListsKeysInByteOrder) {
    MacroEvent event = event_at(2, 1);
    event.x = 3;
    event.y = 4;
    event.click_type = "left";
    event.click_count = 2;
    event.element = ElementInfo{};
    event.element->title = "OK";
    event.element->original_x = 3;
    event.element->original_y = 4;
    // The value form lists keys sorted by byte, so clickCount comes first and y last, unlike the
    // text writer's fixed order.
    EXPECT_EQ(write_json(macro_events_to_value({event})),
              R"([{"clickCount":2,"clickType":"left","element":{"appBundleId":null,"identifier":null,)"
              R"("originalX":3.0,"originalY":4.0,"path":null,"role":null,"subrole":null,"title":"OK"},)"
              R"("flags":null,"keyCode":null,"time":2.0,"type":1,"x":3.0,"y":4.0}])");
    // Reading the value form back must give an event equal to the original, so nothing is lost on
    // the way.
    const auto back = macro_event_from_value(macro_events_to_value({event}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], event);
}

TEST(MacroEventCopy, CopySharesNothing) {
    MacroEvent source = event_at(1, 1);
    source.flags = Json::array({"cmd"});
    source.element = ElementInfo{};
    source.element->title = "OK";
    // clone_macro_event must copy flags and element deeply: changing the copy's array and title
    // leaves the source as it was.
    MacroEvent copy = clone_macro_event(source);
    copy.flags.push_back("shift");
    copy.element->title = "Cancel";
    EXPECT_EQ(source.flags, Json::array({"cmd"}));
    EXPECT_EQ(source.element->title, "OK");
}

}  // namespace
}  // namespace pelliquart
