// A scheduled run: which macros to run at what time of day, once or again. The back end stores it as the
// page sends it and never starts a run on its own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/read_error.h"
#include "model/record_fields.h"

namespace pelliquart {

struct ScheduledRunRecord {
    std::string id;
    std::string title;                   // at most 100 characters when saved
    std::vector<std::string> macro_ids;  // at least one when saved
    std::string start_time;              // HH:MM as the page writes it; at most 5 characters when saved
    std::string recurrence;              // none, daily, weekly or weekdays as the page writes it
    std::optional<std::string> date;     // YYYY-MM-DD of a one-time run
    bool enabled = false;
    std::string created_at;
    std::string updated_at;

    bool operator==(const ScheduledRunRecord&) const = default;
};

template <>
struct RecordTraits<ScheduledRunRecord> {
    static constexpr std::string_view expected = "struct ScheduledRunRecord";
    static constexpr std::string_view arity = "struct ScheduledRunRecord with 9 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(required("id", &ScheduledRunRecord::id),
                                                   required("title", &ScheduledRunRecord::title),
                                                   required("macroIds", &ScheduledRunRecord::macro_ids),
                                                   required("startTime", &ScheduledRunRecord::start_time),
                                                   required("recurrence", &ScheduledRunRecord::recurrence),
                                                   optional_left_out("date", &ScheduledRunRecord::date),
                                                   required("enabled", &ScheduledRunRecord::enabled),
                                                   required("createdAt", &ScheduledRunRecord::created_at),
                                                   required("updatedAt", &ScheduledRunRecord::updated_at));
};

std::expected<ScheduledRunRecord, ReadError> scheduled_run_from_value(const Json& value);

// Appends the record as a compact JSON object; an absent date is left out.
void write_scheduled_run_json(const ScheduledRunRecord& record, std::string& out);

}  // namespace pelliquart
