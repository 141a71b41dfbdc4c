// How a window's title is compared with the title it was known by, the one policy for every such question:
// a title keeps naming its window through the marks and counters that toolkits and applications add to it
// ("*Untitled 1 - Editor", "Doc (2)"), and through the application name that some toolkits append to what
// the application calls the window ("Settings \u2014 Viewer" for "Settings").
#pragma once

#include <string>
#include <string_view>

namespace pelliquart::platform {

// The title with modification marks ("*", "\u2022", "\u25cf" at either end of a word) and counters ("(2)",
// "[2]", "<2>") set aside, its words joined by single blanks.
std::string plain_title(std::string_view title);

enum class TitleMatch {
    Unrelated,
    Extended,  // `shown` is `known` with words appended after it
    Plain,     // the same once marks and counters are set aside
    Exact,
};

// How `shown`, a window's title now, matches `known`. Nothing matches an empty title but an empty one.
TitleMatch match_title(std::string_view known, std::string_view shown);

}  // namespace pelliquart::platform
