/*
 * Checks write_list_read_from_value<T>, which writes a list of records straight from a parsed
 * value one element at a time. For raw events and for step groups, it must accept exactly the
 * lists that reading them whole into records accepts. When it accepts, it must give the same bytes
 * that writing those records gives. A last test checks that an optional count of enclosing arrays
 * makes it meet the nesting limit at the same depth as reading the whole enclosing value.
 */
#include "model/json_value_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "model/json_read.h"
#include "model/macro_event.h"
#include "model/step_group.h"

namespace pelliquart {
namespace {

// Nested arrays `depth` levels deep around a zero.
std::string nested(int depth) {
    // nested(1) is [0] and nested(3) is [[[0]]].
    return std::string(static_cast<std::size_t>(depth), '[') + "0" +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Writing a list one element at a time must give exactly what reading it whole into records and writing
// those gives, and must refuse exactly what the reader refuses.
template <typename T, typename Read, typename WriteRecords>
void expect_read_then_write(const char* text, Read read_records, WriteRecords write_records) {
    // Json::parse throws on bad text, so every case must be valid JSON; the refusals under test
    // come from the two readers.
    const Json value = Json::parse(text);
    const auto read = read_records(value);
    std::string written;
    // written is compared only when walked is true; after a refusal its content is not checked.
    const bool walked = write_list_read_from_value<T>(value, written);
    EXPECT_EQ(walked, read.has_value());
    if (walked) {
        // A fatal failure here returns only from this helper, so the loop in the calling test goes
        // on to the next case.
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(written, write_records(*read));
    }
}

TEST(ValueRewrite, WritesWhatReadingAndWritingGive) {
    struct Case {
        const char* name;
        std::string events;  // raw events, as the page's text
    };
    // Members come out of declared order, with a null path and a detectedType whose keys are also
    // reordered, so the output order must come from the record, as writing records gives it.
    const std::string element =
        R"({"role":"AXButton","title":"OK","originalX":1,"originalY":2.5,"path":null,)"
        R"("detectedType":{"action":"close","category":"window_control","targetState":false}})";
    // The cases mix lists that both readers take with lists one might refuse, such as a type
    // beyond u32, a negative or fractional type, time as text, a missing time, or a string where
    // an element belongs; each case only has to agree with the whole read. The numbers cover -0 as
    // an integer and -0.0 as a float, the smallest subnormal, the largest double, and values past
    // i64, which must come out byte for byte as record writing gives them.
    const Case cases[] = {
        {"empty", "[]"},
        {"declared order", R"([{"time":0.5,"type":1,"x":1.5,"y":2.0,"clickType":"left","keyCode":null,)"
                           R"("flags":null,"scrollDx":-1.5e-7,"clickCount":2,"element":)" +
                               element + "}]"},
        {"other key order, unknown and empty keys",
         R"([{"zzz":[1,{"q":2}],"":1,"element":)" + element +
             R"(,"type":10,"keyCode":36,"time":3,"flags":["shift","cmd"],"clickCount":null}])"},
        {"escapes and unicode",
         R"([{"time":0,"type":1,"clickType":"l\"e\\ft\n\t\u0001\u001f/é😀\u2028","element":)"
         R"({"title":"Sav\u00e9 \"as\"","role":"\ud83d\ude00","originalX":0,"originalY":0}}])"},
        {"numbers", R"([{"time":1e21,"type":4294967295,"x":-0,"y":-0.0,"keyCode":0,"scrollDx":0.1,)"
                    R"("scrollDy":5e-324},{"time":1.7976931348623157e308,"type":0,"x":12345678901234567890,)"
                    R"("y":-9223372036854775808,"scrollDx":100,"scrollDy":1e-7}])"},
        {"nulls and absences", R"([{"time":0.25,"type":2,"x":null,"clickType":null,"flags":null,)"
                               R"("scrollDx":null,"scrollDy":null,"clickCount":null,"element":null}])"},
        {"free-form flags",
         R"([{"time":1,"type":1,"flags":{"b":[1,2.5,{"z":null,"a":"\n"}],"a":-3,"c":1e300}}])"},
        {"flags nested within the reader's limit", R"([{"time":1,"type":1,"flags":)" + nested(100) + "}]"},
        {"flags nested beyond the reader's limit", R"([{"time":1,"type":1,"flags":)" + nested(130) + "}]"},
        {"element in array form",
         R"([{"time":1,"type":1,"element":["AXButton",null,"T",null,null,null,null,1.5,2.5]}])"},
        {"event in array form", R"([[0.5,1,null,null,null,null,null,null,null,null,null]])"},
        {"event in a short array form", R"([[0.5,1,null,null,null,null,null]])"},
        {"category as a one-key object",
         R"([{"time":1,"type":1,"element":{"originalX":0,"originalY":0,"detectedType":)"
         R"({"category":{"menu":null},"action":"open"}}}])"},
        {"unknown category", R"([{"time":1,"type":1,"element":{"originalX":0,"originalY":0,"detectedType":)"
                             R"({"category":"bogus","action":"open"}}}])"},
        {"type beyond u32", R"([{"time":1,"type":4294967296}])"},
        {"negative type", R"([{"time":1,"type":-1}])"},
        {"fractional type", R"([{"time":1,"type":1.0}])"},
        {"time as text", R"([{"time":"1","type":1}])"},
        {"time missing", R"([{"type":1}])"},
        {"title a number", R"([{"time":1,"type":1,"element":{"title":5,"originalX":0,"originalY":0}}])"},
        {"not a list", R"({"time":1,"type":1})"},
        {"element a string", R"([{"time":1,"type":1,"element":"x"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read_then_write<MacroEvent>(
            c.events.c_str(), [](const Json& value) { return macro_event_from_value(value); },
            [](const std::vector<MacroEvent>& events) { return write_macro_events_json(events); });
    }
}

TEST(ValueRewrite, GroupsWriteWhatReadingAndWritingGive) {
    struct Case {
        const char* name;
        const char* groups;
    };
    // Covers metadata present, null and absent, an extra member and members out of order, along
    // with a bad step type, negative and fractional indices, a missing summary, and an event
    // inside that the event reader refuses.
    const Case cases[] = {
        {"typical",
         R"([{"id":"g1","type":"mouse_click","summary":"Click \"OK\"","startTime":0,"endTime":0.25,)"
         R"("events":[{"time":0,"type":1,"x":3,"y":4}],"eventIndices":[0,18446744073709551615],)"
         R"("metadata":{"label":"é","count":2}}])"},
        {"editor steps, other key order, metadata null",
         R"([{"metadata":null,"eventIndices":[],"events":[],"endTime":1,"startTime":1,"summary":"",)"
         R"("type":"loop_start","id":"l"},{"id":"p","type":"pixel_wait","summary":"s","startTime":2,)"
         R"("endTime":3,"events":[],"eventIndices":[],"extra":{"x":1}}])"},
        {"unknown step type",
         R"([{"id":"g","type":"bogus","summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[]}])"},
        {"negative index",
         R"([{"id":"g","type":"wait","summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[-1]}])"},
        {"fractional index",
         R"([{"id":"g","type":"wait","summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[1.5]}])"},
        {"summary missing",
         R"([{"id":"g","type":"wait","startTime":0,"endTime":0,"events":[],"eventIndices":[]}])"},
        {"an event inside refused",
         R"([{"id":"g","type":"wait","summary":"","startTime":0,"endTime":0,"events":[{"time":1}],)"
         R"("eventIndices":[]}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read_then_write<MacroEventGroup>(
            c.groups, [](const Json& value) { return macro_event_group_from_value(value); },
            [](const std::vector<MacroEventGroup>& groups) { return write_macro_event_groups_json(groups); });
    }
}

// A list sent inside a larger value meets the nesting limit where the whole value would: here three arrays
// stand for the state, its list of macros and the macro around a macro's events.
TEST(ValueRewrite, ListWithinALargerValueKeepsTheWholesNestingLimit) {
    using ThreeDeep = std::vector<std::vector<std::vector<std::vector<MacroEvent>>>>;
    // Depths step one level at a time from 121 to 124, between the 100 that the first test nests
    // within the limit and the 130 it nests beyond it. At each depth, the walk with a count of 3
    // must agree with reading the list wrapped in three arrays.
    for (const int flags_depth : {100, 121, 122, 123, 124}) {
        SCOPED_TRACE(flags_depth);
        const Json list = Json::parse(R"([{"time":1,"type":1,"flags":)" + nested(flags_depth) + "}]");
        std::string written;
        // The 3 counts the arrays standing for the state, its list of macros and the macro, so the
        // walk starts its depth count where reading the whole value would stand at this list.
        const bool walked = write_list_read_from_value<MacroEvent>(list, written, 3);
        // The reference is the same list wrapped in three real arrays and read whole as ThreeDeep.
        EXPECT_EQ(walked,
                  read_from_value<ThreeDeep>(Json::array({Json::array({Json::array({list})})})).has_value());
    }
}

}  // namespace
}  // namespace pelliquart
