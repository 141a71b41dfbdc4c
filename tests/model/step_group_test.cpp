/*
 * Tests reading step-group lists both from JSON text and from an already parsed Json value,
 * requiring the two paths to accept and refuse the same inputs with the same message. Accepted
 * lists must write back to one fixed text whatever form they came in. Further tests bound how
 * deeply metadata may nest in text. They also show that the value form lists members in byte order
 * while the written text keeps its own field order, and that a group survives a trip through the
 * value form unchanged.
 */
#include "model/step_group.h"

#include <gtest/gtest.h>

#include <string>

#include "model/json_writer.h"

namespace pelliquart {
namespace {

// Builds one group in object form. type is inserted raw, so the caller passes a quoted string or a
// map. extra goes just before the closing brace and must begin with a comma.
std::string group_text(std::string_view type, std::string_view extra = "") {
    return std::string(R"({"id":"g1","type":)") + std::string(type) +
           R"(,"summary":"Click OK","startTime":1,"endTime":2,"events":[],"eventIndices":[0,1])" +
           std::string(extra) + "}";
}

TEST(StepGroupReader, CasesReadAlikeInBothForms) {
    struct Case {
        const char* name;
        std::string input;
        bool ok;
        std::string expected;  // written text when ok, else the start of the message
    };
    // The text every accepted plain "wait" group writes back to. Integer times come out as 1.0 and
    // 2.0, and null or absent metadata is left out.
    const std::string plain_written =
        R"([{"id":"g1","type":"wait","summary":"Click OK","startTime":1.0,"endTime":2.0,"events":[],"eventIndices":[0,1]}])";
    // The metadata case drops the final "}]" of plain_written and appends the sorted metadata
    // before closing again. The array form is positional with eight elements, so seven is refused.
    // 18446744073709551615 is the largest u64 and writes back unchanged. The negative and
    // fractional cases replace the five characters "[0,1]".
    const Case cases[] = {
        {"empty list", "[]", true, "[]"},
        {"plain group", "[" + group_text(R"("wait")") + "]", true, plain_written},
        {"type as a single-key map", "[" + group_text(R"({"wait":null})") + "]", true, plain_written},
        {"null metadata is absent", "[" + group_text(R"("wait")", R"(,"metadata":null)") + "]", true,
         plain_written},
        {"page's own key skipped", "[" + group_text(R"("wait")", R"(,"collapsed":true)") + "]", true,
         plain_written},
        {"metadata keys in byte order", "[" + group_text(R"("wait")", R"(,"metadata":{"b":1,"a":2})") + "]",
         true, plain_written.substr(0, plain_written.size() - 2) + R"(,"metadata":{"a":2,"b":1}}])"},
        {"editor steps are kept",
         "[" + group_text(R"("loop_start")") + "," + group_text(R"("loop_end")") + "," +
             group_text(R"("pixel_wait")") + "]",
         true, ""},
        {"array form", R"([["g1","wait","Click OK",1,2,[],[0,1],null]])", true, plain_written},
        {"largest index", R"([["g1","wait","s",1,2,[],[18446744073709551615],null]])", true,
         R"([{"id":"g1","type":"wait","summary":"s","startTime":1.0,"endTime":2.0,"events":[],"eventIndices":[18446744073709551615]}])"},
        {"array form too short", R"([["g1","wait","Click OK",1,2,[],[0,1]]])", false,
         "invalid length 7, expected struct MacroEventGroup with 8 elements"},
        {"missing summary and events",
         R"([{"id":"g","type":"wait","startTime":1,"endTime":2,"eventIndices":[]}])", false,
         "missing field `summary`"},
        {"capitalised type", "[" + group_text(R"("Wait")") + "]", false,
         "unknown variant `Wait`, expected one of `keystroke_sequence`, `key_press`, `mouse_click`, "
         "`mouse_move`, "
         "`scroll`, `wait`, `other`, `loop_start`, `loop_end`, `pixel_wait`"},
        {"camel-case type", "[" + group_text(R"("keystrokeSequence")") + "]", false, "unknown variant"},
        {"type map with a value", "[" + group_text(R"({"wait":1})") + "]", false,
         "invalid type: integer `1`, expected unit"},
        {"null start time",
         R"([{"id":"g","type":"wait","summary":"s","startTime":null,"endTime":2,"events":[],"eventIndices":[]}])",
         false, "invalid type: null, expected f64"},
        {"negative index",
         "[" + group_text(R"("wait")").replace(group_text(R"("wait")").find("[0,1]"), 5, "[-1]") + "]", false,
         "invalid value: integer `-1`, expected u64"},
        {"fractional index",
         "[" + group_text(R"("wait")").replace(group_text(R"("wait")").find("[0,1]"), 5, "[1.5]") + "]",
         false, "invalid type: floating point `1.5`, expected u64"},
        {"bad event inside refuses the list",
         R"([{"id":"g","type":"wait","summary":"s","startTime":1,"endTime":2,"events":[{"type":1}],"eventIndices":[]}])",
         false, "missing field `time`"},
        {"group must be a record", "[true]", false,
         "invalid type: boolean `true`, expected struct MacroEventGroup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every input here is well-formed JSON, so both paths see the same content and any refusal
        // comes from the group reader.
        const auto from_text = parse_macro_event_group_json(c.input);
        const auto from_value = macro_event_group_from_value(Json::parse(c.input));
        // Iterating over pointers to both results lets each case apply identical checks to the
        // text path and the value path.
        for (const auto* result : {&from_text, &from_value}) {
            if (c.ok) {
                // If the reader refused, its message is printed to explain the failure.
                ASSERT_TRUE(result->has_value()) << result->error().message;
                // An empty expected text means the case checks acceptance only, as for the
                // editor-only step types.
                if (!c.expected.empty()) {
                    EXPECT_EQ(write_macro_event_groups_json(**result), c.expected);
                }
                continue;
            }
            ASSERT_FALSE(result->has_value());
            // Refusals are compared by prefix, so detail after the expected start does not matter.
            EXPECT_EQ(result->error().message.substr(0, c.expected.size()), c.expected)
                << result->error().message;
        }
    }
}

TEST(StepGroupReader, MetadataNestingIsLimitedInText) {
    // Builds metadata as levels nested empty arrays inside a group that already sits in the outer
    // list and its own object.
    const auto with_metadata = [](int levels) {
        return "[" +
               group_text(R"("wait")",
                          R"(,"metadata":)" + std::string(levels, '[') + std::string(levels, ']')) +
               "]";
    };
    // 125 levels of metadata pass and 126 are refused, which places the text reader's nesting
    // limit exactly between them.
    EXPECT_TRUE(parse_macro_event_group_json(with_metadata(125)).has_value());
    const auto refused = parse_macro_event_group_json(with_metadata(126));
    ASSERT_FALSE(refused.has_value());
    // rfind with position 0 returns 0 only when the message starts with the given text.
    EXPECT_EQ(refused.error().message.rfind("recursion limit exceeded", 0), 0u) << refused.error().message;
}

TEST(StepGroupValue, ValueFormListsMembersInByteOrder) {
    MacroEventGroup group;
    group.id = "g1";
    group.type = MacroEventGroupType::MouseClick;
    group.summary = "Click";
    group.start_time = 3;
    group.end_time = 3.5;
    group.event_indices = {4};
    group.metadata = Json{{"button", "left"}};
    // In value form the keys come out sorted by byte order, from endTime to type, and start_time 3
    // is written as 3.0.
    EXPECT_EQ(write_json(macro_event_groups_to_value({group})),
              R"([{"endTime":3.5,"eventIndices":[4],"events":[],"id":"g1","metadata":{"button":"left"},)"
              R"("startTime":3.0,"summary":"Click","type":"mouse_click"}])");
    // The list writer keeps its fixed field order instead, with metadata last.
    EXPECT_EQ(
        write_macro_event_groups_json({group}),
        R"([{"id":"g1","type":"mouse_click","summary":"Click","startTime":3.0,"endTime":3.5,"events":[],)"
        R"("eventIndices":[4],"metadata":{"button":"left"}}])");
    const auto back = macro_event_group_from_value(macro_event_groups_to_value({group}));
    ASSERT_TRUE(back.has_value());
    // Reading the value form back yields a group equal to the original, metadata included.
    EXPECT_EQ(back->front(), group);
}

}  // namespace
}  // namespace pelliquart
