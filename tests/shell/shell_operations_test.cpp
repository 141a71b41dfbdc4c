/*
 * Tests call_shell_operation. It takes an operation name, JSON arguments and the calling window,
 * checks them against the OperationRouting (grants per window, dialog path registry, app identity,
 * home folder), and acts through the ShellFacilities. A RecordingFacilities logs each facility
 * call as one line and answers dialogs as set. The cases show that refused grants and bad
 * arguments stop a call before any facility acts, that page log lines are escaped, and that
 * payload nesting is capped. They also show that URLs are limited to scopes, that file writes are
 * allowed only to paths a dialog returned, and how a dialog's starting folder is chosen.
 */
#include "shell/shell_operations.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "support/log_capture.h"
#include "support/temporary_directory.h"

namespace pelliquart::shell {
namespace {

using Json = nlohmann::json;

// Records what the routing asked of the native side, one line per call, and answers dialogs as told.
class RecordingFacilities : public ShellFacilities {
  public:
    // One formatted line per facility call, cleared before each case so that each case compares
    // only its own calls.
    std::vector<std::string> calls;
    // The answer the next file dialog gives. The JSON text "null" stands for a cancelled dialog.
    Reply::Answer next_file_choice = std::string("null");
    std::optional<MessageDialogRequest> last_message_dialog;
    std::optional<FileDialogRequest> last_file_dialog;

    ShellResult emit_event(std::optional<std::string_view> target, std::string_view event,
                           std::string_view payload_json) override {
        // An emit with no target prints "*", which tells a broadcast apart from emit_to.
        calls.push_back(fmt::format("emit {} {} {}", target.value_or("*"), event, payload_json));
        return {};
    }
    std::expected<Json, std::string> window_operation(std::string_view label,
                                                      WindowOperation operation) override {
        // The operation is printed as its integer value, so the expected lines are built with the
        // same static_cast.
        calls.push_back(fmt::format("window {} {}", label, static_cast<int>(operation)));
        // The label "gone" fails as a missing window. IsMaximized answers false and every other
        // operation answers null.
        if (label == "gone") return std::unexpected(std::string("window not found: gone"));
        return operation == WindowOperation::IsMaximized ? Json(false) : Json(nullptr);
    }
    void message_dialog(std::string_view window, MessageDialogRequest request, Reply reply) override {
        calls.push_back(fmt::format("message_dialog {}", window));
        last_message_dialog = request;
        // A plain message answers null; ask and confirm answer true.
        reply.resolve(request.kind == MessageDialogKind::Message ? "null" : "true");
    }
    void file_dialog(std::string_view window, FileDialogRequest request, Reply reply) override {
        calls.push_back(fmt::format("file_dialog {} {}", window, request.save ? "save" : "open"));
        last_file_dialog = request;
        // Passes next_file_choice on as it is, whether it is a value or an error.
        reply.answer(next_file_choice);
    }
    ShellResult open_url(std::string_view url) override {
        calls.push_back(fmt::format("open_url {}", url));
        return {};
    }
    ShellResult notify(std::string_view title, std::string_view body) override {
        calls.push_back(fmt::format("notify {} {}", title, body));
        return {};
    }
    void read_clipboard_text(Reply reply) override {
        calls.push_back("read_clipboard_text");
        reply.resolve("\"copied\"");
    }
    void exit_process(int code) override { calls.push_back(fmt::format("exit {}", code)); }
    ShellResult restart_process() override {
        calls.push_back("restart");
        return {};
    }
};

class ShellOperationsTest : public ::testing::Test {
  protected:
    // RecordingFacilities answers synchronously, so the answer must be set by the time
    // call_shell_operation returns. If it is not, the test fails and gets an error answer back.
    Reply::Answer call(std::string_view name, Json arguments, std::string_view window) {
        std::optional<Reply::Answer> answer;
        call_shell_operation(routing, facilities, name, arguments, window, CallContext::Local,
                             Reply([&answer](Reply::Answer value) { answer = std::move(value); }));
        if (!answer) {
            ADD_FAILURE() << "no answer";
            return std::unexpected(std::string("no answer"));
        }
        return *answer;
    }

    // Declared before routing and therefore built before it, since routing is given them.
    // dialog_paths lasts for the whole test, so a dialog's choice still counts for later writes.
    const AllowedOperations allowed = make_allowed_operations();
    DialogPathRegistry dialog_paths;
    // app|name returns the first identity string and app|version the second. The last argument is
    // the home folder that dialogs fall back to.
    OperationRouting routing{allowed, dialog_paths,
                             AppIdentity{"Pelliquart", "2.1.2", "com.pelliquart.app", "2.50.6"}, "/home/ada"};
    RecordingFacilities facilities;
};

Reply::Answer ok(std::string json) {
    return Reply::Answer(std::move(json));
}
Reply::Answer refused(std::string text) {
    return std::unexpected(std::move(text));
}

TEST_F(ShellOperationsTest, ChecksTheGrantBeforeAnyFacilityActs) {
    struct Case {
        const char* window;
        const char* name;
        Json arguments;
        Reply::Answer expected;
        std::vector<std::string> calls;
    };
    const std::string updater_text(updater_unavailable_text);
    // Every refused case lists no calls, so both the grant check and the argument check run before
    // any facility acts. Here splash lacks the event grants, main lacks window hide and
    // always-on-top, and miniplayer lacks updater and menu. Without a label, start_dragging acts
    // on the calling window; with one, is_maximized acts on that label. set_fullscreen maps true
    // and false to two operations. A facility's error, as for "gone", becomes the answer. A notify
    // with only options takes its title from there and an empty body. Permission checks answer
    // true without a facility call.
    const Case cases[] = {
        {"splash",
         "plugin:event|listen",
         {{"event", "run-started"}, {"handler", 1}},
         refused("Command plugin:event|listen not allowed by ACL"),
         {}},
        {"main", "plugin:event|listen", {{"event", "run-started"}, {"handler", 3}}, ok("3"), {}},
        {"miniplayer", "plugin:event|unlisten", {{"event", "run-started"}, {"eventId", 3}}, ok("null"), {}},
        {"main",
         "plugin:event|listen",
         {{"event", "bad name!"}, {"handler", 1}},
         refused("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`"),
         {}},
        {"main",
         "plugin:event|listen",
         {{"event", "run-started"}},
         refused("command plugin:event|listen missing required key handler"),
         {}},
        {"main",
         "plugin:event|emit",
         {{"event", "note"}, {"payload", {{"a", 1}}}},
         ok("null"),
         {R"(emit * note {"a":1})"}},
        {"main",
         "plugin:event|emit_to",
         {{"target", "miniplayer"}, {"event", "note"}},
         ok("null"),
         {"emit miniplayer note null"}},
        {"main",
         "plugin:window|hide",
         Json::object(),
         refused("Command plugin:window|hide not allowed by ACL"),
         {}},
        {"main",
         "plugin:window|set_always_on_top",
         {{"alwaysOnTop", true}},
         refused("Command plugin:window|set_always_on_top not allowed by ACL"),
         {}},
        {"miniplayer",
         "plugin:window|start_dragging",
         Json::object(),
         ok("null"),
         {fmt::format("window miniplayer {}", static_cast<int>(WindowOperation::StartDragging))}},
        {"main",
         "plugin:window|is_maximized",
         {{"label", "miniplayer"}},
         ok("false"),
         {fmt::format("window miniplayer {}", static_cast<int>(WindowOperation::IsMaximized))}},
        {"main",
         "plugin:window|set_fullscreen",
         {{"value", true}},
         ok("null"),
         {fmt::format("window main {}", static_cast<int>(WindowOperation::EnterFullscreen))}},
        {"main",
         "plugin:window|set_fullscreen",
         {{"value", false}},
         ok("null"),
         {fmt::format("window main {}", static_cast<int>(WindowOperation::ExitFullscreen))}},
        {"main",
         "plugin:window|set_fullscreen",
         {{"value", "yes"}},
         refused("invalid args `value` for command `plugin:window|set_fullscreen`: expected a boolean"),
         {}},
        {"main",
         "plugin:window|close",
         {{"label", "gone"}},
         refused("window not found: gone"),
         {fmt::format("window gone {}", static_cast<int>(WindowOperation::Close))}},
        {"miniplayer",
         "plugin:updater|check",
         Json::object(),
         refused("Command plugin:updater|check not allowed by ACL"),
         {}},
        {"main", "plugin:updater|check", Json::object(), refused(updater_text), {}},
        {"main", "plugin:app|version", Json::object(), ok("\"2.1.2\""), {}},
        {"miniplayer", "plugin:app|name", Json::object(), ok("\"Pelliquart\""), {}},
        // Granted, but no part of this shell: answered like an unknown name.
        {"main", "plugin:menu|new", Json::object(), refused("Command plugin:menu|new not found"), {}},
        {"main",
         "plugin:nothing|here",
         Json::object(),
         refused("Command plugin:nothing|here not allowed by ACL"),
         {}},
        {"main",
         "plugin:notification|notify",
         {{"title", "Run"}, {"body", "done"}},
         ok("null"),
         {"notify Run done"}},
        {"main",
         "plugin:notification|notify",
         {{"options", {{"title", "Run"}}}},
         ok("null"),
         {"notify Run "}},
        {"main", "plugin:notification|is_permission_granted", Json::object(), ok("true"), {}},
        {"main",
         "plugin:clipboard-manager|read_text",
         Json::object(),
         ok("\"copied\""),
         {"read_clipboard_text"}},
        {"main", "plugin:process|exit", {{"code", 3}}, ok("null"), {"exit 3"}},
        {"main",
         "plugin:process|exit",
         {{"code", "3"}},
         refused("invalid args `code` for command `plugin:process|exit`: expected an integer"),
         {}},
        {"main",
         "plugin:log|log",
         {{"level", 9}, {"message", "x"}},
         refused("invalid args `level` for command `plugin:log|log`: expected a level from 1 (trace) to 5 "
                 "(error)"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.window, c.name, c.arguments.dump()));
        // Cleared on each pass so that one case's calls cannot leak into the next.
        facilities.calls.clear();
        EXPECT_EQ(call(c.name, c.arguments, c.window), c.expected);
        EXPECT_EQ(facilities.calls, c.calls);
    }
}

TEST_F(ShellOperationsTest, PageLogLinesCannotForgeLinesOfTheirOwn) {
    struct Case {
        Json arguments;
        testing::CapturedRecord expected;
    };
    // Levels 3, 4 and 5 map to Info, Warn and Error. Newlines in the message, and CR LF in the
    // location, are written as the visible escapes \n and \r\n, so a page cannot start a new log
    // line. The location is appended to the "webview:" source.
    const Case cases[] = {
        {{{"level", 3}, {"message", "plain"}}, {logging::LogLevel::Info, "webview", "plain"}},
        {{{"level", 4}, {"message", "a\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] forged"}},
         {logging::LogLevel::Warn, "webview", "a\\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] forged"}},
        {{{"level", 5}, {"message", "x"}, {"location", "app://localhost/\r\nline"}},
         {logging::LogLevel::Error, "webview:app://localhost/\\r\\nline", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        testing::LogCapture capture;
        EXPECT_EQ(call("plugin:log|log", c.arguments, "main"), ok("null"));
        EXPECT_EQ(capture.records(), std::vector<testing::CapturedRecord>{c.expected});
    }
}

// Wraps 1 in the given number of arrays: nested(2) is [[1]]. Moving the value avoids copying the
// growing tree on each level.
Json nested(int levels) {
    Json value = 1;
    for (int i = 0; i < levels; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// Payloads are written to the pages recursively: one deeper than any JSON text we read is refused, and the
// process lives.
TEST_F(ShellOperationsTest, EmittedPayloadsNestAtMost127Levels) {
    struct Case {
        const char* name;
        const char* operation;
        int levels;
        bool delivered;
    };
    // 127 arrays pass and 128 are refused, so each array counts as one level. The 100000-deep
    // cases must be refused without the recursive writer ever running.
    const Case cases[] = {
        {"emit at the limit", "plugin:event|emit", 127, true},
        {"emit one over", "plugin:event|emit", 128, false},
        {"emit far over", "plugin:event|emit", 100000, false},
        {"emit_to far over", "plugin:event|emit_to", 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facilities.calls.clear();
        // Carries both event and target, so the same arguments serve emit and emit_to.
        Json arguments = {{"event", "note"}, {"target", "main"}};
        arguments["payload"] = nested(c.levels);

        const auto answer = call(c.operation, std::move(arguments), "main");

        EXPECT_EQ(answer,
                  c.delivered ? ok("null") : refused("Event payload is nested more than 127 levels deep"));
        // A refused payload must cause no emit call at all.
        EXPECT_EQ(facilities.calls.size(), c.delivered ? 1u : 0u);
    }
}

TEST_F(ShellOperationsTest, OpensOnlyAddressesInsideTheOpenersScopes) {
    struct Case {
        const char* url;
        Reply::Answer expected;
        bool opened;
    };
    // https, http, mailto and tel addresses are opened. file and javascript are refused. A
    // system-settings address is refused with its own message and no facility call.
    const Case cases[] = {
        {"https://pelliquart.example/download", ok("null"), true},
        {"http://example.com/", ok("null"), true},
        {"mailto:help@pelliquart.example", ok("null"), true},
        {"tel:+100", ok("null"), true},
        {"file:///etc/passwd", refused("Not allowed to open URL file:///etc/passwd"), false},
        {"javascript:alert(1)", refused("Not allowed to open URL javascript:alert(1)"), false},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
         refused("Linux has no System Settings pane to open: "
                 "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        facilities.calls.clear();
        EXPECT_EQ(call("plugin:opener|open_url", {{"url", c.url}}, "main"), c.expected);
        EXPECT_EQ(facilities.calls.size(), c.opened ? 1u : 0u);
    }
    // splash holds no opener grant, so even an allowed address is refused there.
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://x.example"}}, "splash"),
              refused("Command plugin:opener|open_url not allowed by ACL"));
}

// Reads the whole file in binary mode, so the written bytes are compared exactly, with no newline
// translation.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ShellOperationsTest, WritesTextOnlyToAPathThatADialogReturned) {
    testing::TemporaryDirectory directory;
    const auto chosen = (directory.path() / "history.csv").string();
    const auto other = (directory.path() / "other.csv").string();
    const auto write = [&](const std::string& path, const char* window = "main") {
        return call("plugin:fs|write_text_file", {{"path", path}, {"contents", "a,b\n1,2\n"}}, window);
    };

    // Before any dialog has returned this path, writing to it is refused.
    EXPECT_EQ(write(chosen), refused("Path not allowed by file scope: " + chosen));

    // A cancelled dialog grants nothing.
    facilities.next_file_choice = ok("null");
    EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"defaultPath", "history.csv"}}}}, "main"),
              ok("null"));
    EXPECT_EQ(write(chosen), refused("Path not allowed by file scope: " + chosen));

    // The dialog's answer is the JSON-quoted path. Returning it grants writes to exactly that
    // path.
    facilities.next_file_choice = ok(Json(chosen).dump());
    EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"defaultPath", "history.csv"}}}}, "main"),
              ok(Json(chosen).dump()));
    EXPECT_EQ(write(chosen), ok("null"));
    EXPECT_EQ(read_file(chosen), "a,b\n1,2\n");
    // A refused write must not create the file.
    EXPECT_EQ(write(other), refused("Path not allowed by file scope: " + other));
    EXPECT_FALSE(std::filesystem::exists(other));
    // The mini player has no grant to write at all.
    EXPECT_EQ(write(chosen, "miniplayer"), refused("Command plugin:fs|write_text_file not allowed by ACL"));

    // Every path of a multiple choice becomes reachable.
    const auto first = (directory.path() / "a.json").string();
    const auto second = (directory.path() / "b.json").string();
    // An array answer from a multiple open dialog grants each path in it.
    facilities.next_file_choice = ok(Json::array({first, second}).dump());
    EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}, "main"),
              ok(Json::array({first, second}).dump()));
    EXPECT_EQ(write(first), ok("null"));
    EXPECT_EQ(write(second), ok("null"));
}

// A dialog must never open in the process's working folder, wherever the launcher started it: steps in order,
// each dialog answered with `chosen` (null: cancelled).
TEST_F(ShellOperationsTest, OpensFileDialogsInTheLastChosenFolderElseTheHomeFolder) {
    struct Step {
        const char* what;
        const char* name;
        Json options;
        const char* opens_at;
        const char* chosen;
    };
    // Each step's chosen answer affects the step after it. A bare name is joined to the home
    // folder until something is chosen. After a choice, the last folder is the chosen file's
    // folder. An absolute proposal is used as given and leaves the last folder as it was. A
    // relative proposal with subfolders goes under the last folder. An open dialog with no
    // proposal starts at the last folder, with a trailing slash. A choice made in an open dialog
    // also moves the folder.
    const Step steps[] = {
        {"a bare name before any choice",
         "plugin:dialog|save",
         {{"defaultPath", "history.csv"}},
         "/home/ada/history.csv",
         nullptr},
        {"still none after a cancel",
         "plugin:dialog|save",
         {{"defaultPath", "history.csv"}},
         "/home/ada/history.csv",
         "/data/exports/history.csv"},
        {"then the chosen file's folder",
         "plugin:dialog|save",
         {{"defaultPath", "history.csv"}},
         "/data/exports/history.csv",
         nullptr},
        {"a folder that the page names",
         "plugin:dialog|save",
         {{"defaultPath", "/tmp/out/report.csv"}},
         "/tmp/out/report.csv",
         nullptr},
        {"a relative name under that folder",
         "plugin:dialog|save",
         {{"defaultPath", "runs/today.csv"}},
         "/data/exports/runs/today.csv",
         nullptr},
        {"an open dialog with no proposal", "plugin:dialog|open", Json::object(), "/data/exports/",
         "/srv/in/a.json"},
        {"after an open dialog's choice", "plugin:dialog|save", Json::object(), "/srv/in/", nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A null entry makes the facility answer "null", meaning the dialog was cancelled.
        facilities.next_file_choice = ok(step.chosen == nullptr ? "null" : Json(step.chosen).dump());
        ASSERT_TRUE(call(step.name, {{"options", step.options}}, "main").has_value());
        ASSERT_TRUE(facilities.last_file_dialog.has_value());
        EXPECT_EQ(facilities.last_file_dialog->default_path, std::optional<std::string>(step.opens_at));
    }
}

TEST_F(ShellOperationsTest, ReadsTheMessageDialogsArguments) {
    struct Case {
        const char* name;
        Json arguments;
        Reply::Answer expected;
        std::optional<MessageDialogRequest> request;
    };
    // The title defaults to "" and the kind to Info. kind and cancelLabel are read from inside
    // options as well as at the top level. A missing message or an unknown kind is refused before
    // the dialog opens, so no request is recorded.
    const Case cases[] = {
        {"plugin:dialog|message",
         {{"message", "Saved"}},
         ok("null"),
         MessageDialogRequest{MessageDialogKind::Message, "", "Saved", MessageLevel::Info, std::nullopt,
                              std::nullopt}},
        {"plugin:dialog|ask",
         {{"message", "Delete?"}, {"title", "Macros"}, {"kind", "warning"}, {"okLabel", "Delete"}},
         ok("true"),
         MessageDialogRequest{MessageDialogKind::Ask, "Macros", "Delete?", MessageLevel::Warning, "Delete",
                              std::nullopt}},
        {"plugin:dialog|confirm",
         {{"message", "Reset?"}, {"options", {{"kind", "error"}, {"cancelLabel", "Keep"}}}},
         ok("true"),
         MessageDialogRequest{MessageDialogKind::Confirm, "", "Reset?", MessageLevel::Error, std::nullopt,
                              "Keep"}},
        {"plugin:dialog|message", Json::object(),
         refused("command plugin:dialog|message missing required key message"), std::nullopt},
        {"plugin:dialog|ask",
         {{"message", "x"}, {"kind", "loud"}},
         refused("invalid args `kind` for command `plugin:dialog|ask`: expected \"info\", \"warning\" or "
                 "\"error\""),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.name, c.arguments.dump()));
        // Reset so that a refused case shows no dialog request, instead of the previous case's
        // request.
        facilities.last_message_dialog.reset();
        EXPECT_EQ(call(c.name, c.arguments, "main"), c.expected);
        EXPECT_EQ(facilities.last_message_dialog, c.request);
    }
}

}  // namespace
}  // namespace pelliquart::shell
