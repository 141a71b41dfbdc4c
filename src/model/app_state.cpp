/*
 * Reads and writes the saved application state as JSON. The from_value readers and
 * write_app_state_json pass whole records to the generic reader and writer. AppStateTextWriter
 * builds the same text piece by piece, so the calls must come in order. Its constructor opens the
 * object and the macros array, macro is called once per macro, and finish closes the array and
 * writes the settings and the window. A macro's event lists can be copied in as JSON text already
 * written, and macro answers where that text begins in the output.
 */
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

namespace {

// A macro's members in declared order, its event lists from their texts where it has them.
template <std::size_t... I>
void write_macro_members(JsonWriter& writer, const std::string& out, const MacroRecordWithTexts& macro,
                         AppStateTextWriter::PassedOn& passed_on, std::index_sequence<I...>) {
    (
        [&] {
            // Member is the type of the macro's member number I, so the branch below is chosen at
            // compile time.
            constexpr auto& field = std::get<I>(RecordTraits<MacroRecord>::fields);
            using Member = std::remove_cvref_t<decltype(macro.record.*(field.member))>;
            const std::optional<std::string_view>* text = nullptr;
            std::optional<std::size_t>* offset = nullptr;
            // Only the two event-list members can take ready text. For any other member, text
            // stays null and the member is written from the record.
            if constexpr (std::is_same_v<Member, std::optional<std::vector<MacroEvent>>>) {
                text = &macro.raw_events_json;
                offset = &passed_on.raw_events;
            } else if constexpr (std::is_same_v<Member, std::optional<std::vector<MacroEventGroup>>>) {
                text = &macro.grouped_events_json;
                offset = &passed_on.grouped_events;
            }
            // The ready text is used only when the optional holds one. An empty optional falls
            // through to writing the record's own list.
            if (text && *text) {
                writer.compact_key(detail::CompactKey<MacroRecord, I>::view);
                writer.raw(**text);
                *offset = out.size() - (*text)->size();
                return;
            }
            detail::write_member<MacroRecord, I>(writer, macro.record);
        }(),
        ...);
}

}  // namespace

// The state's members in their declared order: the macros, then the settings and the window.
AppStateTextWriter::AppStateTextWriter(std::string& out) : out_(out), writer_(out) {
    // Stops the build if AppStateRecord gains or loses a member, because the constructor and
    // finish write members 0, 1 and 2 by hand.
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<AppStateRecord>::fields)>> == 3,
                  "the state's members are written here one by one");
    writer_.begin_object();
    // Member 0 is the macros list. Its array stays open across the macro calls until finish closes
    // it.
    writer_.compact_key(detail::CompactKey<AppStateRecord, 0>::view);
    writer_.begin_array();
}

AppStateTextWriter::PassedOn AppStateTextWriter::macro(const MacroRecordWithTexts& macro) {
    constexpr std::size_t fields =
        std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<MacroRecord>::fields)>>;
    PassedOn passed_on;
    writer_.begin_object();
    write_macro_members(writer_, out_, macro, passed_on, std::make_index_sequence<fields>{});
    writer_.end_object();
    return passed_on;
}

void AppStateTextWriter::finish(const RunSettingsRecord& settings, const std::optional<WindowState>& window) {
    writer_.end_array();
    // rest's macros stay empty; only members 1 and 2 are written from it.
    AppStateRecord rest;
    rest.settings = settings;
    rest.window = window;
    detail::write_member<AppStateRecord, 1>(writer_, rest);
    detail::write_member<AppStateRecord, 2>(writer_, rest);
    writer_.end_object();
}

// Members not set here keep RunSettingsRecord's own defaults.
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
