// A save killed at any moment leaves the database sound and holding either the previous state or the new one,
// never a mixture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "model/macro_event.h"
#include "store/app_state_store.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

AppStateRecord large_state(const std::string& name, int macros, int events) {
    AppStateRecord state;
    state.settings = default_run_settings();
    state.settings.run_duration = name;
    for (int m = 0; m < macros; ++m) {
        MacroRecord macro;
        macro.id = "m" + std::to_string(m);
        macro.name = name;
        macro.order = m;
        macro.raw_events.emplace();
        for (int e = 0; e < events; ++e) {
            MacroEvent event;
            event.time = e * 0.01;
            event.type = 5;
            event.x = e;
            event.y = m;
            macro.raw_events->push_back(event);
        }
        state.macros.push_back(std::move(macro));
    }
    state.window = WindowState{800, 600, 1, 2};
    return state;
}

std::string integrity(StoreFixture& store) {
    auto rows = store.column("PRAGMA integrity_check");
    return rows.empty() ? "no answer" : rows.front();
}

TEST(CrashSafety, AKilledSaveLeavesTheOldOrTheNewStateWhole) {
    StoreFixture store;
    const AppStateRecord states[2] = {large_state("old", 40, 1500), large_state("new", 40, 1500)};
    ASSERT_TRUE(store_app_state(store.environment(), states[0], {}).has_value());

    // How long one save takes here, so that the kills spread over the whole of one.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(store_app_state(store.environment(), states[0], {}).has_value());
    const auto save_time = std::chrono::steady_clock::now() - started;

    int held = 0;  // which state the database holds
    int completed = 0;
    for (int moment = 0; moment < 20; ++moment) {
        SCOPED_TRACE(moment);
        const int next = 1 - held;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto saved = store_app_state(store.environment(), states[next], {});
            ::_exit(saved ? 0 : 1);
        }
        std::this_thread::sleep_for(save_time * moment / 20);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++completed;
        }

        EXPECT_EQ(integrity(store), "ok");
        auto loaded = query_app_state(store.environment(), {});
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        const bool is_old = *loaded == states[held];
        const bool is_new = *loaded == states[next];
        ASSERT_TRUE(is_old || is_new) << "a mixed state: " << loaded->settings.run_duration;
        if (is_new) held = next;
        if (WIFEXITED(status)) EXPECT_TRUE(is_new);
    }
    // How many saves the kill came too late for depends on this machine's speed; it is shown, not checked.
    std::printf("%d of 20 saves finished before their kill\n", completed);
}

}  // namespace
}  // namespace pelliquart
