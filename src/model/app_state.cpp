#include "model/app_state.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {

std::expected<AppStateRecord, ReadError> app_state_from_value(const Json& value) {
    return read_from_value<AppStateRecord>(value);
}

std::expected<std::vector<MacroRecord>, ReadError> macro_records_from_value(const Json& value) {
    return read_from_value<std::vector<MacroRecord>>(value);
}

std::expected<RunSettingsRecord, ReadError> run_settings_from_value(const Json& value) {
    return read_from_value<RunSettingsRecord>(value);
}

std::expected<std::optional<WindowState>, ReadError> window_state_from_value(const Json& value) {
    return read_from_value<std::optional<WindowState>>(value);
}

void write_macro_record_json(const MacroRecord& record, std::string& out) {
    JsonWriter writer(out);
    write_value(writer, record);
}

std::string write_app_state_json(const AppStateRecord& state) {
    return write_json_text(state);
}

RunSettingsRecord default_run_settings() {
    RunSettingsRecord settings;
    settings.run_duration = "07:00:00";
    settings.interaction_interval = "00:30:00";
    settings.random_interactions = true;
    settings.notifications_enabled = true;
    settings.countdown_secs = 5;
    return settings;
}

}  // namespace pelliquart
