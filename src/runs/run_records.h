// The records of a run as they cross the command boundary: the request a page starts a run with, one entry of
// its sequence, and the status every run command answers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"
#include "model/macro_event.h"
#include "model/read_error.h"
#include "model/record_fields.h"

namespace pelliquart::runs {

// One entry of a run: the macro's identity and the timed events to play.
struct RunMacroInput {
    std::string id;
    std::string name;
    // The defaulted operator== below compares member by member, so MacroEvent must itself support
    // ==.
    std::vector<MacroEvent> events;

    bool operator==(const RunMacroInput&) const = default;
};

// The request of `start_run`; after the empty entries are dropped it is also the run's configuration.
struct RunStartRequest {
    std::vector<RunMacroInput> sequence;
    // The traits below mark this field required but countdown_secs and notify defaulted, so a page
    // must send interval_secs while the other two may be left out.
    std::uint64_t interval_secs = 0;
    std::uint64_t countdown_secs = 5;
    bool notify = false;
    std::optional<std::uint64_t> run_duration_secs;  // none: no limit
    // Optional like run_duration_secs; the traits read both with optional_null.
    std::optional<std::string> run_id;

    bool operator==(const RunStartRequest&) const = default;
};

// EnumTraits below lists one name per enumerator in this order, so a new phase needs its name at
// the same position and the array's size of 5 raised.
enum class RunPhase { Idle, Countdown, Running, Paused, Completed };

// The id and name of a RunMacroInput, without its events.
struct ActiveMacro {
    std::string id;
    std::string name;

    bool operator==(const ActiveMacro&) const = default;
};

// A snapshot of the run state; all six keys are always written.
struct RunStatus {
    RunPhase status = RunPhase::Idle;
    double progress = 0.0;
    // Both optionals here use optional_null in the traits, the form the all-six-keys note above
    // depends on when one is empty.
    std::optional<std::uint64_t> countdown_remaining;
    std::uint64_t iterations_completed = 0;
    std::uint64_t total_iterations = 0;
    std::optional<ActiveMacro> active_macro;

    bool operator==(const RunStatus&) const = default;
};

// Both are carried out by the generic JSON reader and writer, driven by the RecordTraits
// specializations below.
std::expected<RunStartRequest, ReadError> run_start_request_from_value(const Json& value);
std::string write_run_status_json(const RunStatus& status);

}  // namespace pelliquart::runs

namespace pelliquart {

// The arity text states the field count, 3 here, and must change together with the entries of
// fields when a member is added or removed.
template <>
struct RecordTraits<runs::RunMacroInput> {
    static constexpr std::string_view expected = "struct RunMacroInput";
    static constexpr std::string_view arity = "struct RunMacroInput with 3 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(required("id", &runs::RunMacroInput::id),
                                                   required("name", &runs::RunMacroInput::name),
                                                   defaulted("events", &runs::RunMacroInput::events));
};

template <>
struct RecordTraits<runs::RunStartRequest> {
    static constexpr std::string_view expected = "struct RunStartRequest";
    static constexpr std::string_view arity = "struct RunStartRequest with 6 elements";
    static constexpr bool array_form = true;
    // Two required, two defaulted and two optional_null entries make the six that the arity text
    // counts.
    static constexpr auto fields =
        std::make_tuple(required("sequence", &runs::RunStartRequest::sequence),
                        required("interval_secs", &runs::RunStartRequest::interval_secs),
                        defaulted("countdown_secs", &runs::RunStartRequest::countdown_secs),
                        defaulted("notify", &runs::RunStartRequest::notify),
                        optional_null("run_duration_secs", &runs::RunStartRequest::run_duration_secs),
                        optional_null("run_id", &runs::RunStartRequest::run_id));
};

template <>
struct EnumTraits<runs::RunPhase> {
    // Written in lowercase and in RunPhase's order, so Idle pairs with idle and Completed with
    // completed.
    static constexpr std::array<std::string_view, 5> names = {"idle", "countdown", "running", "paused",
                                                              "completed"};
};

// Both fields are required, so a present active_macro always names its macro by id and name.
template <>
struct RecordTraits<runs::ActiveMacro> {
    static constexpr std::string_view expected = "struct ActiveMacro";
    static constexpr std::string_view arity = "struct ActiveMacro with 2 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields =
        std::make_tuple(required("id", &runs::ActiveMacro::id), required("name", &runs::ActiveMacro::name));
};

template <>
struct RecordTraits<runs::RunStatus> {
    static constexpr std::string_view expected = "struct RunStatus";
    static constexpr std::string_view arity = "struct RunStatus with 6 elements";
    static constexpr bool array_form = true;
    // Four required entries and two optional_null ones, listed in the struct's declaration order.
    static constexpr auto fields = std::make_tuple(
        required("status", &runs::RunStatus::status), required("progress", &runs::RunStatus::progress),
        optional_null("countdown_remaining", &runs::RunStatus::countdown_remaining),
        required("iterations_completed", &runs::RunStatus::iterations_completed),
        required("total_iterations", &runs::RunStatus::total_iterations),
        optional_null("active_macro", &runs::RunStatus::active_macro));
};

}  // namespace pelliquart
