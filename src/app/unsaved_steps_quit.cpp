#include "app/unsaved_steps_quit.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/quit_question.h"
#include "app/quit_request_input_stop.h"
#include "app/recording_draft_writes.h"
#include "log/log.h"
#include "log/log_line.h"
#include "store/store_commands.h"

namespace pelliquart {
namespace {

// How long the page has to say that it asks: its answer comes straight from the event's handler, so only a
// page whose script is stuck takes this long, and the quit then goes ahead with the steps put aside.
constexpr std::chrono::seconds page_answer_limit{2};

constexpr std::string_view main_window = "main";

class QuitRequests : public std::enable_shared_from_this<QuitRequests> {
  public:
    QuitRequests(App& app, std::function<void(int)> quit) : app_(app), quit_(std::move(quit)) {}

    void request(int status) {
        // Before the question too: nothing plays on while the user reads it.
        stop_input_for_quit_request(app_);
        const bool unsaved = unsaved_recording(app_).holding() || page_asks_.load();
        // Only something to ask about makes the quit look for the page: a plain quit goes ahead at once.
        const bool page = unsaved && app_.shell().window(main_window).has_value();
        const auto request = question_.requested(unsaved, page);
        if (request.step == QuitStep::Quit) return quit_(status);
        logging::info(lib_target,
                      "Quit requested with unsaved steps or an open editor: asking the main page");
        (void)app_.shell().show_window(main_window);
        (void)app_.shell().focus_window(main_window);
        if (auto emitted = app_.emit("quit-requested", "null"); !emitted) {
            logging::warn(lib_target, "Failed to emit quit-requested event: {}", emitted.error());
            if (question_.deadline_passed(request.question) == QuitStep::Quit) quit_(status);
            return;
        }
        app_.runtime().spawn(wait_for_page(shared_from_this(), request.question, status));
    }

    // `let_go`: with a quit, the user let the held steps go; else they are kept for the next start (an offer
    // of an earlier session's steps that the user has not answered).
    void answer(PageQuitAnswer answer, bool let_go = true) {
        // The quit itself then removes their file.
        if (answer == PageQuitAnswer::Quit && let_go) unsaved_recording(app_).keep(Json());
        // What the quit stopped stays stopped; the input goes on from now.
        if (answer == PageQuitAnswer::Stay) resume_input_after_kept_quit();
        if (question_.answered(answer) == QuitStep::Quit) quit_(0);
    }

    // The main page has an editor open: what was typed into it is the page's to ask about, and only the page
    // compares it with what the editor opened with.
    void page_asks(bool ask) { page_asks_.store(ask); }

    // The main page is gone with its question open: no answer can come, so nothing quits and the input
    // goes on, as when the user keeps the application.
    void page_gone(std::string_view label) {
        if (label != main_window || !question_.page_gone()) return;
        logging::warn(lib_target,
                      "The main page went away while it asked about the quit: the application stays");
        resume_input_after_kept_quit();
    }

  private:
    static asio::awaitable<void> wait_for_page(std::shared_ptr<QuitRequests> self, std::uint64_t question,
                                               int status) {
        asio::steady_timer timer(co_await asio::this_coro::executor, page_answer_limit);
        co_await timer.async_wait(asio::use_awaitable);
        if (self->question_.deadline_passed(question) != QuitStep::Quit) co_return;
        logging::warn(lib_target, "The main page did not answer the quit request: quitting");
        self->quit_(status);
    }

    App& app_;
    std::function<void(int)> quit_;
    QuitQuestion question_;
    std::atomic<bool> page_asks_{false};
};

std::expected<void, std::string> answer_quit_request(const CommandContext& context, std::string answer) {
    auto requests = context.app.state().get<QuitRequests>();
    if (!requests) return std::unexpected(std::string("This application cannot be quit from its pages"));
    if (answer == "asking")
        requests->answer(PageQuitAnswer::Asking);
    else if (answer == "stay")
        requests->answer(PageQuitAnswer::Stay);
    else if (answer == "quit")
        requests->answer(PageQuitAnswer::Quit);
    else if (answer == "quit-keeping")
        requests->answer(PageQuitAnswer::Quit, false);
    else
        return std::unexpected("Unknown answer: " + logging::bounded_text(answer));
    return {};
}

std::expected<void, std::string> ask_before_quit(const CommandContext& context, bool ask) {
    auto requests = context.app.state().get<QuitRequests>();
    if (!requests) return std::unexpected(std::string("This application cannot be quit from its pages"));
    requests->page_asks(ask);
    return {};
}

}  // namespace

std::function<void(int status)> quit_asking_first(App& app, std::function<void(int status)> quit) {
    auto requests = std::make_shared<QuitRequests>(app, std::move(quit));
    app.state().manage(requests);
    return [requests](int status) { requests->request(status); };
}

void quit_question_page_gone(App& app, std::string_view label) {
    if (auto requests = app.state().get<QuitRequests>()) requests->page_gone(label);
}

void register_quit_request_commands(CommandRegistry& registry) {
    registry.add_task("answer_quit_request", answer_quit_request, arg<std::string>("answer"));
    registry.add_task("ask_before_quit", ask_before_quit, arg<bool>("ask"));
}

void put_aside_unsaved_steps_on_quit(App& app) {
    // The quit's deadline waits for all of it, as for any storage work.
    UnsavedRecording::Writing writing(unsaved_recording(app));
    // A recording under way ends with the process: what it took so far is kept with its editor's draft.
    if (take_recording_so_far(app))
        logging::info(lib_target, "Keeping the recording under way for the next start");
    auto kept = put_aside_unsaved_recording(app);
    if (!kept)
        logging::error(lib_target, "Failed to keep unsaved recorded steps: {}", kept.error());
    else if (*kept && unsaved_recording(app).holding())
        logging::info(lib_target, "Kept unsaved recorded steps for the next start");
    else if (*kept)
        logging::info(lib_target, "Removed the unsaved recorded steps that were let go");
}

}  // namespace pelliquart
