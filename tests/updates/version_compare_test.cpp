/*
 * Checks is_newer_version(latest, current) over a table of pairs: dotted parts compare as numbers,
 * missing or empty parts count as zero, and equal versions are not newer.
 */
#include "updates/version_compare.h"

#include <gtest/gtest.h>

namespace pelliquart::updates {
namespace {

TEST(VersionCompare, NumbersOfDottedPartsDecide) {
    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    };
    // A single leading '+' is accepted, while "v", "-", a space, a second '+' or a suffix such as
    // "-beta" make latest count as not newer here; "00003" against "2" shows leading zeros are
    // read numerically.
    const Case cases[] = {
        {"2.2.0", "2.1.2", true},
        {"2.1", "2.1.0", false},
        {"2.1.0", "2.1", false},
        {"2.1.2", "2.1.2", false},
        {"2.1.2.1", "2.1.2", true},
        {"10.0.0", "9.9.9", true},
        {"9.9.9", "10.0.0", false},
        {"v3.0.0", "2.1.2", false},
        {"+3.0.0", "2.1.2", true},
        {"++3.0.0", "2.1.2", false},
        {"+", "0", false},
        {"-3.0.0", "2.1.2", false},
        {" 3.0.0", "2.1.2", false},
        {"", "2.1.2", false},
        {"", "", false},
        {"2..1", "2.0.0", true},
        {"2..1", "2.0.1.0", false},
        {"2.0.1", "2..", true},
        {"18446744073709551615", "18446744073709551614", true},
        {"18446744073709551616", "1", false},  // beyond 64 bits reads as 0
        {"1.0.0-beta", "1.0.0", false},
        {"1.0.1-beta", "1.0.0", false},
        {"00003", "2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " against " + c.current);
        EXPECT_EQ(is_newer_version(c.latest, c.current), c.newer);
    }
}

}  // namespace
}  // namespace pelliquart::updates
