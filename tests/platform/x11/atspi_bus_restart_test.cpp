// The AT-SPI backend across a restart of the accessibility bus: the names of the old bus are dropped with it.
// The test stands in for the desktop's accessibility services: it answers for the bus launcher on the session
// bus of tests/support/run_in_x_session.sh and runs accessibility buses (dbus-daemon) of its own, each with a
// registry that lists one application by its connection name.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/x11/atspi_accessibility.h"
#include "support/fake_bus_service.h"

namespace pelliquart::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::FakeBusService;

// A program run with its standard output read line by line; ended with the object.
class Child {
  public:
    explicit Child(std::vector<std::string> argv) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (auto& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        output_ = fdopen(out[0], "r");
    }
    ~Child() { stop(); }
    std::string line() {
        char buffer[1024];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (output_) std::fclose(output_);
        output_ = nullptr;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// A bus daemon of the test's own.
struct Bus {
    Child daemon{{"dbus-daemon", "--session", "--nofork", "--print-address=1"}};
    std::string address = daemon.line();
};

constexpr const char* launcher_interface = R"xml(<node><interface name="org.a11y.Bus">
  <method name="GetAddress"><arg type="s" direction="out"/></method></interface></node>)xml";
constexpr const char* accessible_interface = R"xml(<node><interface name="org.a11y.atspi.Accessible">
  <method name="GetChildren"><arg type="a(so)" direction="out"/></method></interface></node>)xml";

// A registry on `bus` that lists one application, known by the connection name `*application` (set once
// the registry's own connection has its name).
std::unique_ptr<FakeBusService> registry(const Bus& bus, std::shared_ptr<std::string> application) {
    return std::make_unique<FakeBusService>(
        bus.address, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", accessible_interface,
        [application](const std::string&) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
            g_variant_builder_add(&list, "(so)", application->c_str(), "/org/a11y/atspi/accessible/root");
            return g_variant_new("(a(so))", &list);
        });
}

std::vector<std::int32_t> listed_pids(Accessibility& accessibility) {
    std::vector<std::int32_t> pids;
    for (const auto& application : accessibility.applications())
        pids.push_back(application.pid);
    return pids;
}

// A bus started afresh hands its first connection name to another process than the old bus did: the name's
// process is asked again on the new bus, not taken from what the old one said.
TEST(AtspiBusRestart, TheNamesOfAnOldBusAreDroppedWithIt) {
    std::mutex mutex;
    std::string address;
    FakeBusService launcher("", "org.a11y.Bus", "/org/a11y/bus", launcher_interface, [&](const std::string&) {
        std::lock_guard lock(mutex);
        return g_variant_new("(s)", address.c_str());
    });

    auto first = std::make_unique<Bus>();
    ASSERT_FALSE(first->address.empty());
    {
        std::lock_guard lock(mutex);
        address = first->address;
    }
    // The first connection of the first bus is this process's registry, which lists itself.
    auto name = std::make_shared<std::string>();
    auto first_registry = registry(*first, name);
    *name = first_registry->unique_name();
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    EXPECT_EQ(listed_pids(accessibility), std::vector<std::int32_t>{getpid()});

    // The bus restarts: its first connection is another process's now.
    first_registry.reset();
    first.reset();
    Bus second;
    ASSERT_FALSE(second.address.empty());
    {
        std::lock_guard lock(mutex);
        address = second.address;
    }
    Child other({"gdbus", "monitor", "--address", second.address, "--dest", "org.freedesktop.DBus"});
    ASSERT_FALSE(other.line().empty()) << "the other process did not connect";
    auto second_registry = registry(second, name);
    ASSERT_NE(second_registry->unique_name(), *name) << "the other process was not the first to connect";
    // The backend notices the closed connection at its next call, and asks again a second later at most.
    std::vector<std::int32_t> pids;
    for (int attempt = 0; attempt < 60 && pids != std::vector<std::int32_t>{other.pid()}; ++attempt) {
        std::this_thread::sleep_for(50ms);
        pids = listed_pids(accessibility);
    }
    EXPECT_EQ(pids, std::vector<std::int32_t>{other.pid()});
}

}  // namespace
}  // namespace pelliquart::platform::x11
