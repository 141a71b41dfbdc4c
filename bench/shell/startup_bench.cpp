// Start-up figures of the real executable on an X server: time from process start to the splash window's
// first painted logo, to the main window shown and to the main page's shell painted (its sidebar logo), and
// the memory of all the application's processes (WebKit's included) once the main window shows. Beside them a
// floor measured in the same run: the smallest GTK + WebKitGTK program of ours, from start to its first paint
// and its processes' memory as long after that paint as the application's settled figure is taken. Prints
// figures; passes or fails nothing on time.
// Usage: startup_bench <pelliquart executable> [runs] [webkit_floor executable]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;  // windows come and go while they are looked at
}

struct Memory {
    double rss_mb = 0;
    double pss_mb = 0;
    int processes = 0;
    // WebKit web processes outside the measured tree: while they run, the tree's PSS reads low.
    int other_web_processes = 0;
};

long read_field_kb(const std::filesystem::path& file, const std::string& field) {
    std::ifstream input(file);
    std::string line;
    while (std::getline(input, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return 0;
}

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (pid_t child : children[tree[i]])
            tree.push_back(child);
    }
    return tree;
}

Memory memory_of(pid_t root) {
    Memory memory;
    const auto tree = process_tree(root);
    for (pid_t pid : tree) {
        const std::filesystem::path proc = fmt::format("/proc/{}", pid);
        memory.rss_mb += static_cast<double>(read_field_kb(proc / "status", "VmRSS:")) / 1024.0;
        memory.pss_mb += static_cast<double>(read_field_kb(proc / "smaps_rollup", "Pss:")) / 1024.0;
        ++memory.processes;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command == "WebKitWebProces" && std::ranges::find(tree, std::stoi(name)) == tree.end())
            ++memory.other_web_processes;
    }
    return memory;
}

struct Window {
    ::Window id;
    XWindowAttributes attributes;
};

std::vector<Window> viewable_windows(Display* display) {
    ::Window root_return = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> windows;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return windows;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            windows.push_back({children[i], attributes});
        }
    }
    if (children != nullptr) XFree(children);
    return windows;
}

unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    return static_cast<unsigned>((pixel & mask) >> shift) & 0xff;
}

// The splash has painted once the row through its logo holds a strongly coloured pixel; before that the
// window shows only its dark, colourless background.
bool splash_painted(Display* display, const Window& window) {
    constexpr int logo_row =
        136;  // the logo's middle: an 80 px logo above a 4 px bar, centred with a 24 px gap
    XImage* image = XGetImage(display, window.id, 0, logo_row, 300, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const Visual* visual = window.attributes.visual;
    bool coloured = false;
    for (int x = 0; x < 300 && !coloured; ++x) {
        const unsigned long pixel = XGetPixel(image, x, 0);
        const unsigned r = channel(pixel, visual->red_mask);
        const unsigned g = channel(pixel, visual->green_mask);
        const unsigned b = channel(pixel, visual->blue_mask);
        coloured = std::max({r, g, b}) - std::min({r, g, b}) > 80;
    }
    XDestroyImage(image);
    return coloured;
}

// Pixels of a window's area that are strongly coloured; the pages' dark backgrounds and the dimming layer of
// a dialog are nearly grey, the logo and the floor's block are not.
int coloured_pixels(Display* display, const Window& window, int x, int y, int width, int height,
                    unsigned spread) {
    XImage* image = XGetImage(display, window.id, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const Visual* visual = window.attributes.visual;
    int count = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            const unsigned r = channel(pixel, visual->red_mask);
            const unsigned g = channel(pixel, visual->green_mask);
            const unsigned b = channel(pixel, visual->blue_mask);
            if (std::max({r, g, b}) - std::min({r, g, b}) > spread) ++count;
        }
    }
    XDestroyImage(image);
    return count;
}

// The shell has painted once its sidebar logo shows: 32 px at the top left of the page, under the menu bar.
// The spread is lower than the splash's since a first launch dims the shell under the onboarding dialog.
bool shell_painted(Display* display, const Window& window) {
    return coloured_pixels(display, window, 8, 24, 56, 80, 60) >= 40;
}

// How long after the main window shows (the floor: after its first paint) the settled memory is read: by then
// the start-up's passing allocations have been handed back, which takes the application several seconds.
constexpr auto settle_time = std::chrono::seconds(10);

struct Run {
    std::optional<double> splash_painted_ms;
    std::optional<double> main_shown_ms;
    std::optional<double> shell_painted_ms;
    Memory at_main_shown;
    Memory settled;
};

bool stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (auto deadline = Clock::now() + std::chrono::seconds(5); Clock::now() < deadline;) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

std::optional<Run> run_once(Display* display, const char* executable, const std::string& data_home) {
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        execl(executable, executable, static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    for (auto deadline = started + std::chrono::seconds(20);
         Clock::now() < deadline && !run.shell_painted_ms;) {
        for (const auto& window : viewable_windows(display)) {
            const auto elapsed = Milliseconds(Clock::now() - started).count();
            const auto& a = window.attributes;
            if (!run.splash_painted_ms && a.width == 300 && a.height == 300 &&
                splash_painted(display, window)) {
                run.splash_painted_ms = elapsed;
            }
            if (a.width == 1200 && a.height == 780) {
                if (!run.main_shown_ms) run.main_shown_ms = elapsed;
                if (shell_painted(display, window)) run.shell_painted_ms = elapsed;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (run.main_shown_ms) {
        run.at_main_shown = memory_of(pid);
        std::this_thread::sleep_for(settle_time);
        run.settled = memory_of(pid);
    }
    const bool clean = stop(pid);
    const auto left = process_tree(pid).size() - 1;
    if (!clean || left > 0) fmt::print("  (the application needed SIGKILL or left {} processes)\n", left);
    return run;
}

struct FloorRun {
    std::optional<double> painted_ms;
    Memory settled;
};

// The floor program from fork to its block painted, and its memory once settled.
FloorRun floor_once(Display* display, const char* executable) {
    const auto started = Clock::now();
    FloorRun run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(executable, executable, static_cast<char*>(nullptr));
        _exit(127);
    }
    auto& painted = run.painted_ms;
    for (auto deadline = started + std::chrono::seconds(20); Clock::now() < deadline && !painted;) {
        for (const auto& window : viewable_windows(display)) {
            const auto& a = window.attributes;
            if (a.width == 300 && a.height == 300 &&
                coloured_pixels(display, window, 110, 140, 80, 10, 80) > 0) {
                painted = Milliseconds(Clock::now() - started).count();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (painted) {
        std::this_thread::sleep_for(settle_time);
        run.settled = memory_of(pid);
    }
    stop(pid);
    return run;
}

std::string others_note(const Memory& memory) {
    if (memory.other_web_processes == 0) return "";
    return fmt::format(" (PSS low: {} other WebKit web processes running)", memory.other_web_processes);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fmt::print(stderr, "usage: startup_bench <pelliquart executable> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* floor_executable = argc > 3 ? argv[3] : nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fmt::print(stderr, "startup_bench: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    std::string data_home = (std::filesystem::temp_directory_path() / "pelliquart-bench-XXXXXX").string();
    if (mkdtemp(data_home.data()) == nullptr) return 1;

    std::vector<double> floor, floor_rss, floor_pss, splash, main_shown, shell, rss, pss, settled_rss,
        settled_pss;
    fmt::print("start-up of {} ({} runs; times from fork)\n", argv[1], runs);
    for (int i = 0; i < runs; ++i) {
        if (floor_executable != nullptr) {
            const auto floor_run = floor_once(display, floor_executable);
            const auto& painted = floor_run.painted_ms;
            fmt::print("  floor {}: first paint {} ms, settled {} processes RSS {:.1f} MB PSS {:.1f} MB{}\n",
                       i + 1, painted ? fmt::format("{:.0f}", *painted) : "-", floor_run.settled.processes,
                       floor_run.settled.rss_mb, floor_run.settled.pss_mb, others_note(floor_run.settled));
            if (painted) {
                floor.push_back(*painted);
                floor_rss.push_back(floor_run.settled.rss_mb);
                floor_pss.push_back(floor_run.settled.pss_mb);
            }
        }
        auto run = run_once(display, argv[1], data_home);
        if (!run) continue;
        fmt::print(
            "  run {}: splash painted {} ms, main shown {} ms, shell painted {} ms, then {} processes RSS "
            "{:.1f} MB PSS {:.1f} MB, settled RSS {:.1f} MB PSS {:.1f} MB{}\n",
            i + 1, run->splash_painted_ms ? fmt::format("{:.0f}", *run->splash_painted_ms) : "-",
            run->main_shown_ms ? fmt::format("{:.0f}", *run->main_shown_ms) : "-",
            run->shell_painted_ms ? fmt::format("{:.0f}", *run->shell_painted_ms) : "-",
            run->at_main_shown.processes, run->at_main_shown.rss_mb, run->at_main_shown.pss_mb,
            run->settled.rss_mb, run->settled.pss_mb, others_note(run->settled));
        if (run->splash_painted_ms) splash.push_back(*run->splash_painted_ms);
        if (run->shell_painted_ms) shell.push_back(*run->shell_painted_ms);
        if (run->main_shown_ms) {
            main_shown.push_back(*run->main_shown_ms);
            rss.push_back(run->at_main_shown.rss_mb);
            pss.push_back(run->at_main_shown.pss_mb);
            settled_rss.push_back(run->settled.rss_mb);
            settled_pss.push_back(run->settled.pss_mb);
        }
    }
    fmt::print(
        "median: splash painted {:.0f} ms (goal <= 400), main window shown {:.0f} ms, shell painted {:.0f} "
        "ms\n",
        median(splash), median(main_shown), median(shell));
    if (!floor.empty()) {
        const double base = median(floor);
        fmt::print(
            "floor (GTK + WebKitGTK, one inline page) first paint {:.0f} ms; splash painted {:.2f}x the "
            "floor "
            "(goal <= 1.2x); shell painted at floor + {:.0f} ms (goal <= floor + 1000 ms)\n",
            base, median(splash) / base, median(shell) - base);
        // The splash's own sequence takes a fixed 0.88 s; what the shell takes beyond it is ours to cut.
        constexpr double splash_sequence_ms = 880;
        fmt::print(
            "row: shell painted, after the splash's fixed 0.88 s sequence | floor ({:.0f} ms) + 0.88 s + "
            "{:.2f} s | goal floor + 0.88 s + 0.25 s\n",
            base, (median(shell) - base - splash_sequence_ms) / 1000.0);
    }
    fmt::print(
        "median memory of all processes at main shown: RSS {:.1f} MB, PSS {:.1f} MB (goal <= 150 MB); "
        "settled ({} s later): RSS {:.1f} MB, PSS {:.1f} MB\n",
        median(rss), median(pss), std::chrono::seconds(settle_time).count(), median(settled_rss),
        median(settled_pss));
    if (!floor_pss.empty() && !settled_pss.empty()) {
        // Both settled the same time after they first showed, on the same desktop, in the same run. A shared
        // library's pages count less towards a process's PSS while other programs map them too, so other
        // WebKit programs running beside the bench lower both figures, unevenly; RSS, printed beside it,
        // counts every page in full and does not move with them.
        const double base = median(floor_pss);
        const double rss_base = median(floor_rss);
        fmt::print(
            "row: memory settled, all processes' PSS against the floor's | {:.1f} MB / {:.1f} MB = {:.2f}x "
            "(RSS {:.1f} MB / {:.1f} MB = {:.2f}x) | goal <= 1.1x\n",
            median(settled_pss), base, median(settled_pss) / base, median(settled_rss), rss_base,
            median(settled_rss) / rss_base);
    }
    std::filesystem::remove_all(data_home);
    XCloseDisplay(display);
    return 0;
}
