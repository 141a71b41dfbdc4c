/*
 * Converts run records through their declared record traits: a start request is read from parsed
 * JSON, and a status is written as JSON text.
 */
#include "runs/run_records.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart::runs {

std::expected<RunStartRequest, ReadError> run_start_request_from_value(const Json& value) {
    return read_from_value<RunStartRequest>(value);
}

std::string write_run_status_json(const RunStatus& status) {
    return write_json_text(status);
}

}  // namespace pelliquart::runs
