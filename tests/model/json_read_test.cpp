/*
 * Checks reads_as_written<T>, which accepts a text only when it is exactly the bytes the writer
 * would produce for the list it reads as. Every list the writer writes must pass. Other forms,
 * extra or repeated members, wrong types and malformed text must fail.
 */
#include "model/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/macro_event.h"
#include "model/step_group.h"

namespace pelliquart {
namespace {

// Whatever a stored list reads as, the text the writer makes of it must pass the check: a text the check
// refused would cost every load the reading of all events.
TEST(JsonReadCheck, WhatTheWriterWritesPasses) {
    // Inputs include free-form flags, escaped titles, a nested element and the array form. Only
    // the text written from them is checked, not the input itself.
    const char* events[] = {
        "[]",
        R"([{"time":0.5,"type":1,"x":10,"y":20.5,"clickType":"left","keyCode":null,"flags":["shift"],"clickCount":2}])",
        R"([{"time":1e-7,"type":22,"x":-1,"y":null,"clickType":"pen","keyCode":36,"flags":{"a":[1,{"b":null}]},)"
        R"("scrollDx":-0.25,"scrollDy":3}])",
        R"([{"time":0,"type":1,"element":{"role":"AXButton","subrole":null,"title":"O\"K\u00e9","identifier":null,)"
        R"("appBundleId":"x","path":"a/b","detectedType":{"category":"menu","action":"open","targetState":true},)"
        R"("originalX":1,"originalY":2},"window":{"appId":"gedit","title":"t","x":3,"y":4}}])",
        R"([[0.5,5,1,2,null,null,null,null,null,null,null]])",
    };
    for (const char* text : events) {
        SCOPED_TRACE(text);
        auto read = parse_macro_event_json(text);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        const std::string written = write_macro_events_json(*read);
        // The written text must pass the check on its own, with no help from the value it came
        // from.
        EXPECT_TRUE(reads_as_written<std::vector<MacroEvent>>(written)) << written;
    }
    // Covers the largest u64 index, metadata with keys out of order, and a step type given as a
    // one-key object.
    const char* groups[] = {
        R"([{"id":"g","type":"mouse_click","summary":"Click","startTime":0.5,"endTime":1,"events":[)"
        R"({"time":0.5,"type":1,"x":1,"y":2}],"eventIndices":[0,18446744073709551615],"metadata":{"b":1,"a":[null]}}])",
        R"([{"id":"g","type":{"wait":null},"summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[]}])",
    };
    for (const char* text : groups) {
        SCOPED_TRACE(text);
        auto read = parse_macro_event_group_json(text);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        const std::string written = write_macro_event_groups_json(*read);
        EXPECT_TRUE(reads_as_written<std::vector<MacroEventGroup>>(written)) << written;
    }
}

// Texts that the reader takes but whose bytes are not what the reader's records write, and texts it refuses.
TEST(JsonReadCheck, TextsOtherThanOneWrittenListAreRefused) {
    // Every case must fail, whether it reads as events in bytes of another shape or does not read
    // at all: text cut short, a second value after the list, an object, null, a bare number, a
    // repeated member, or a type that is out of range or not an integer.
    const char* texts[] = {
        "",
        "[",
        "[] []",
        R"([],"name":"x")",
        "{}",
        "null",
        "[1]",
        R"([{"time":0.5}])",
        R"([{"time":0.5,"type":1,"extra":true}])",
        R"([{"time":0.5,"type":1,"time":1}])",
        R"([{"time":0.5,"type":-1}])",
        R"([{"time":0.5,"type":1.5}])",
        R"([{"time":0.5,"type":4294967296}])",
        R"([{"time":"0","type":1}])",
        R"([{"time":0.5,"type":1,"element":{"originalX":1}}])",
        R"([{"time":0.5,"type":1,"element":{"originalX":1,"originalY":2,"detectedType":{"category":"x","action":""}}}])",
        R"([{"time":0.5,"type":1,"x":"\x"}])",
        R"([[0.5,1,null,null,null,null,null,null,null,null,null]])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(reads_as_written<std::vector<MacroEvent>>(text));
    }
}

}  // namespace
}  // namespace pelliquart
