/*
 * Formats a UTC time as RFC 3339 text and parses such text back into a UTC time. The parser walks
 * the text with a small cursor that reads fixed-width digit fields and single separators, stopping
 * at the first error it meets. The formatter splits the time into a calendar day and a time of
 * day, then writes the fraction at the shortest width that is still exact.
 */
#include "store/utc_timestamp.h"

#include <fmt/format.h>

namespace pelliquart {
namespace {

// A read position over the text that only moves forward; a failed read returns before moving it.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Exactly `count` digits.
    std::expected<int, std::string> digits(std::size_t count, std::string_view what) {
        // The length is checked before any character is read, so no read goes past the end; e.g.
        // "202" asked for 4 digits fails here.
        if (position_ + count > text_.size()) return std::unexpected(std::string("premature end of input"));
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            if (c < '0' || c > '9') return std::unexpected(fmt::format("invalid characters in {}", what));
            // Callers ask for at most 4 digits, so the int cannot overflow; e.g. "2024" builds 2,
            // 20, 202, 2024.
            value = value * 10 + (c - '0');
        }
        position_ += count;
        return value;
    }

    // Consumes one character that must be one of `accepted`; e.g. "Tt " takes the date-time
    // separator in any of its three spellings.
    std::expected<void, std::string> expect(std::string_view accepted) {
        if (position_ >= text_.size()) return std::unexpected(std::string("premature end of input"));
        if (accepted.find(text_[position_]) == std::string_view::npos)
            return std::unexpected(std::string("input contains invalid characters"));
        ++position_;
        return {};
    }

    bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }
    bool at_end() const { return position_ == text_.size(); }
    // Unchecked: every caller first tests at() or at_end().
    char take() { return text_[position_++]; }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

std::string format_utc_timestamp(UtcNanoseconds time) {
    using namespace std::chrono;
    // floor rounds toward the earlier day, so a time before 1970 still gets a time of day in [0,
    // 24h); e.g. -1 ns gives 1969-12-31 and 23:59:59.999999999.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<nanoseconds> clock_time{time - day};
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    clock_time.hours().count(), clock_time.minutes().count(), clock_time.seconds().count());
    const long long nanos = clock_time.subseconds().count();
    // 120'000'000 ns is written ".120", 1'500'000 ns ".001500", and 7 ns ".000000007".
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0) {
            text += fmt::format(".{:03}", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            text += fmt::format(".{:06}", nanos / 1'000);
        } else {
            text += fmt::format(".{:09}", nanos);
        }
    }
    // The offset is written as "+00:00", never "Z", and parse_rfc3339 reads either.
    text += "+00:00";
    return text;
}

std::expected<UtcNanoseconds, std::string> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    Cursor cursor(text);
    std::expected<void, std::string> ok;
    auto year = cursor.digits(4, "year");
    if (!year) return std::unexpected(year.error());
    if (ok = cursor.expect("-"); !ok) return std::unexpected(ok.error());
    auto month = cursor.digits(2, "month");
    if (!month) return std::unexpected(month.error());
    if (ok = cursor.expect("-"); !ok) return std::unexpected(ok.error());
    auto day = cursor.digits(2, "day");
    if (!day) return std::unexpected(day.error());
    if (ok = cursor.expect("Tt "); !ok) return std::unexpected(ok.error());
    auto hour = cursor.digits(2, "hour");
    if (!hour) return std::unexpected(hour.error());
    if (ok = cursor.expect(":"); !ok) return std::unexpected(ok.error());
    auto minute = cursor.digits(2, "minute");
    if (!minute) return std::unexpected(minute.error());
    if (ok = cursor.expect(":"); !ok) return std::unexpected(ok.error());
    auto second = cursor.digits(2, "second");
    if (!second) return std::unexpected(second.error());

    long long nanos = 0;
    // Digits past the ninth are still checked but dropped, so the fraction is truncated, not
    // rounded; e.g. ".1234567891" gives 123456789 ns.
    if (cursor.at('.')) {
        cursor.take();
        int count = 0;
        while (!cursor.at_end() && !cursor.at('Z') && !cursor.at('z') && !cursor.at('+') && !cursor.at('-')) {
            const char c = cursor.take();
            if (c < '0' || c > '9') return std::unexpected(std::string("input contains invalid characters"));
            if (count < 9) nanos = nanos * 10 + (c - '0');
            ++count;
        }
        // A dot followed by no digit is refused.
        if (count == 0) return std::unexpected(std::string("input contains invalid characters"));
        // Pads to nine digits: ".5" reads count 1 and nanos 5, then becomes 500000000 ns.
        for (int i = count; i < 9; ++i)
            nanos *= 10;
    }

    int offset_minutes = 0;
    // A zone is required; text that ends after the time fails here.
    if (cursor.at_end()) return std::unexpected(std::string("premature end of input"));
    const char zone = cursor.take();
    if (zone == '+' || zone == '-') {
        auto offset_hours = cursor.digits(2, "offset");
        if (!offset_hours) return std::unexpected(offset_hours.error());
        if (ok = cursor.expect(":"); !ok) return std::unexpected(ok.error());
        auto offset_mins = cursor.digits(2, "offset");
        if (!offset_mins) return std::unexpected(offset_mins.error());
        if (*offset_hours > 23 || *offset_mins > 59)
            return std::unexpected(std::string("input is out of range"));
        // E.g. "-05:30" gives -330 minutes.
        offset_minutes = (*offset_hours * 60 + *offset_mins) * (zone == '-' ? -1 : 1);
    } else if (zone != 'Z' && zone != 'z') {
        return std::unexpected(std::string("input contains invalid characters"));
    }
    // Anything after the zone is refused.
    if (!cursor.at_end()) return std::unexpected(std::string("trailing input"));

    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // A leap second (60) is accepted and counted as the last second of its minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::unexpected(std::string("input is out of range"));
    // The fraction is still added, so 23:59:60.5 becomes 23:59:59.5.
    const int whole_second = *second == 60 ? 59 : *second;
    const auto local =
        sys_days(date) + hours(*hour) + minutes(*minute) + seconds(whole_second) + nanoseconds(nanos);
    // Local time minus its offset gives UTC: 10:00 at +02:00 becomes 08:00.
    return UtcNanoseconds(local - minutes(offset_minutes));
}

}  // namespace pelliquart
