// Test doubles of the desktop facilities: a tray and a notifier that keep every call in order and fail on
// request, a menu host that can refuse, and a headless shell whose pushes to the pages can fail.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop.h"
#include "shell/headless/headless_shell.h"

namespace pelliquart::testing {

// One ordered record of what the fakes were asked to do, shared between them.
class CallJournal {
  public:
    // Takes the lock so that the tray, the notifier and the shell can share one journal across
    // threads and still leave a single order of entries.
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a test can read it while the fakes keep adding.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    // Mutable so that the const entries() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class FakeMenuHost final : public shell::MenuHost {
  public:
    // While set, every install fails with this text and installed keeps whatever the last
    // successful install left.
    std::optional<std::string> failure;
    std::optional<shell::MenuBar> installed;
    shell::ShellResult install_app_menu(const shell::MenuBar& menu) override {
        if (failure) return std::unexpected(*failure);
        installed = menu;
        return {};
    }
};

class FakeTray final : public shell::TrayHost {
  public:
    // Each set field makes that kind of call fail with its text; fail() replaces all three
    // together, so a field left empty clears an earlier failure of its kind.
    struct Failures {
        std::optional<std::string> create = std::nullopt;
        std::optional<std::string> image = std::nullopt;
        std::optional<std::string> menu = std::nullopt;
    };

    explicit FakeTray(CallJournal& journal) : journal_(journal) {}

    void fail(Failures failures) {
        std::lock_guard lock(mutex_);
        failures_ = std::move(failures);
    }
    // Takes the icon away, as if the tray had lost it.
    void remove_icon(const std::string& id) {
        std::lock_guard lock(mutex_);
        icons_.erase(id);
    }

    // Journals before checking the failure, so a failed create still appears in the journal; on
    // failure neither the icon nor the handler is stored. A create with an id already present
    // replaces that icon, and only the handler of the latest successful create is kept, whatever
    // its id.
    shell::ShellResult create_icon(const std::string& id, const shell::RgbaImage& image,
                                   const shell::TrayMenu& menu, shell::TrayIconHandler handler) override {
        std::lock_guard lock(mutex_);
        journal_.add("tray create " + id);
        if (failures_.create) return std::unexpected(*failures_.create);
        icons_[id] = {image, menu};
        handler_ = std::move(handler);
        return {};
    }
    // True for an id that was created or updated and not removed since.
    bool has_icon(std::string_view id) const override {
        std::lock_guard lock(mutex_);
        return icons_.contains(std::string(id));
    }
    // On an id with no icon, operator[] adds one with a default menu, so an update after
    // remove_icon makes has_icon true again.
    shell::ShellResult set_icon_image(std::string_view id, const shell::RgbaImage& image) override {
        std::lock_guard lock(mutex_);
        journal_.add("tray image " + std::string(id));
        if (failures_.image) return std::unexpected(*failures_.image);
        icons_[std::string(id)].image = image;
        return {};
    }
    shell::ShellResult set_icon_menu(std::string_view id, const shell::TrayMenu& menu) override {
        std::lock_guard lock(mutex_);
        journal_.add("tray menu " + std::string(id));
        if (failures_.menu) return std::unexpected(*failures_.menu);
        icons_[std::string(id)].menu = menu;
        return {};
    }

    struct Icon {
        shell::RgbaImage image;
        shell::TrayMenu menu;
    };
    // A copy of the stored image and menu, or nothing for an id never stored or since removed.
    std::optional<Icon> icon(const std::string& id) const {
        std::lock_guard lock(mutex_);
        auto found = icons_.find(id);
        if (found == icons_.end()) return std::nullopt;
        return found->second;
    }
    // An empty function until a create succeeds.
    shell::TrayIconHandler handler() const {
        std::lock_guard lock(mutex_);
        return handler_;
    }

  private:
    // Held by reference: the journal must outlive the tray.
    CallJournal& journal_;
    mutable std::mutex mutex_;
    Failures failures_;
    std::map<std::string, Icon> icons_;
    shell::TrayIconHandler handler_;
};

class FakeNotifier final : public shell::Notifier {
  public:
    explicit FakeNotifier(CallJournal& journal) : journal_(journal) {}
    std::optional<std::string> failure;
    // Holds the answers back, as a slow or hung service does, until answer_held().
    bool hold = false;
    // Always "granted", whatever failure or hold say.
    std::string permission_state() override { return "granted"; }
    void post(const shell::Notification& notification, shell::PostDone done) override {
        journal_.add("post " + notification.title + " body=" + notification.body.value_or("<none>"));
        // The outcome is fixed when the post is made, so setting or clearing failure afterwards
        // does not change an answer that is being held.
        shell::ShellResult outcome = {};
        if (failure) outcome = std::unexpected(*failure);
        if (hold) {
            std::lock_guard lock(mutex_);
            held_.emplace_back(std::move(done), std::move(outcome));
            return;
        }
        done(std::move(outcome));
    }
    // Swaps the held answers out under the lock and runs them after releasing it, so a callback
    // that posts again, and is held again, does not deadlock; answers run in the order of their
    // posts.
    void answer_held() {
        std::vector<std::pair<shell::PostDone, shell::ShellResult>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& [done, outcome] : held)
            done(std::move(outcome));
    }

  private:
    CallJournal& journal_;
    // Guards only held_; failure and hold are plain fields read without it.
    std::mutex mutex_;
    std::vector<std::pair<shell::PostDone, shell::ShellResult>> held_;
};

// A headless shell that writes every push into the journal, and fails pushes while `emit_failure` is set.
class JournalShell final : public shell::HeadlessShell {
  public:
    // Both paths point under a directory that is not expected to exist.
    explicit JournalShell(CallJournal& journal, std::vector<shell::WindowInfo> windows = {})
        : HeadlessShell({"/nonexistent/data", "/nonexistent/data/logs"}, std::move(windows)),
          journal_(journal) {}
    std::optional<std::string> emit_failure;
    // Journals before the failure check, so a failed push is still recorded; otherwise the push
    // goes on to the headless shell.
    shell::ShellResult emit(std::string_view event, std::string_view payload_json) override {
        journal_.add("emit " + std::string(event) + " " + std::string(payload_json));
        if (emit_failure) return std::unexpected(*emit_failure);
        return HeadlessShell::emit(event, payload_json);
    }

  private:
    CallJournal& journal_;
};

}  // namespace pelliquart::testing
