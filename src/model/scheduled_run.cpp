/*
 * Reads and writes a scheduled run through the generic reader and the compact JSON writer, both
 * driven by the record's field declarations.
 */
#include "model/scheduled_run.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {

std::expected<ScheduledRunRecord, ReadError> scheduled_run_from_value(const Json& value) {
    return read_from_value<ScheduledRunRecord>(value);
}

void write_scheduled_run_json(const ScheduledRunRecord& record, std::string& out) {
    JsonWriter writer(out);
    write_value(writer, record);
}

}  // namespace pelliquart
