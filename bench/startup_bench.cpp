// Start-up benchmark: starts the program and two reference windows on the X server of
// $DISPLAY (a private one, with nothing else on it) and measures, for each start, the
// time from exec to the first paint of its first window (the first X DAMAGE report), the
// process's cpu time and its peak resident memory. The references are a plain Qt window
// with the program's widgets, geometry and font (SAME_WIDGETS) and a bare window with one
// label (FLOOR). The window is then closed politely with WM_DELETE_WINDOW. Each run starts
// the three once, in an order drawn from a fixed seed, and the figures are the medians of
// the runs' ratios, with their 95 % intervals.
//
// A second series presses the confirm button, of the program and of the same-widget
// window started with --write, whose button saves the same bytes with a plain durable
// save, and measures the time from the release of the mouse button to the process's
// exit, alternating the two in the same way.
//
// It runs on a session bus, as on a desktop: without one, every Qt program that starts
// forks a bus of its own, and the figures would measure that.
//
// Usage: startup_bench PROGRAM SAME_WIDGETS FLOOR [RUNS]
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "paired.h"
#include "window/layout.h"

namespace {

using paired::Clock;
using paired::millisecondsSince;

struct Run {
    double firstPaintMs = 0;
    double cpuMs = 0;
    double peakRssMb = 0;
    double exitMs = 0;  // from the confirming click to the exit, when confirmed
};

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot open $DISPLAY");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                            nullptr));
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        damageEvent_ = xcb_get_extension_data(connection_, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }

    // Waits for the first paint of a new top-level window; returns that window.
    xcb_window_t waitForFirstPaint() {
        std::vector<xcb_damage_damage_t> damages;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (;;) {
            std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(nextEvent(deadline), &free);
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation, before it can be mapped and drawn.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                const xcb_damage_damage_t damage = xcb_generate_id(connection_);
                xcb_damage_create(connection_, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection_);
                damages.push_back(damage);
            } else if (type == damageEvent_) {
                const auto* painted = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
                for (const auto damage : damages) xcb_damage_destroy(connection_, damage);
                xcb_flush(connection_);
                return painted->drawable;
            }
        }
    }

    void closePolitely(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = deleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // Clicks at a point of the window with the first mouse button; returns when the
    // release has been sent.
    void click(xcb_window_t window, int x, int y) {
        auto* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, int16_t(x), int16_t(y)),
            nullptr);
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, place->dst_x,
                            place->dst_y, 0);
        free(place);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    xcb_get_geometry_reply_t geometry(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        const xcb_get_geometry_reply_t copy = *reply;
        free(reply);
        return copy;
    }

private:
    // Waits until the server has taken every request so far.
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply->atom;
        free(reply);
        return value;
    }

    xcb_generic_event_t* nextEvent(Clock::time_point deadline) {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) return event;
            if (xcb_connection_has_error(connection_)) throw std::runtime_error("X connection lost");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) throw std::runtime_error("no window was painted");
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&descriptor, 1, int(left));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    uint8_t damageEvent_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
};

// What a first confirmation saves.
constexpr std::string_view kSavedSettings = "[SystemTime]\nYear=2003\n";

// Runs program, with an argument when one is given, once in a fresh settings directory.
Run measure(Display& display, const char* program, bool confirm, const char* argument = nullptr) {
    const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                         ("startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    Run run;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(program, program, argument, nullptr);
        _exit(127);
    }
    const xcb_window_t window = display.waitForFirstPaint();
    run.firstPaintMs = millisecondsSince(start);
    Clock::time_point pressed;
    if (confirm) {
        // The confirm button, at its designed place scaled as the window is: with no window
        // manager the window's size is its outer size.
        const auto size = display.geometry(window);
        int h = 1;
        while (h < 100 && layout::scaled(layout::kOuterWidth, h) < size.width) ++h;
        const layout::Rect button = layout::scaled(layout::kCloseBitBtn, h);
        display.click(window, button.left + button.width / 2, button.top + button.height / 2);
        pressed = Clock::now();
    } else {
        display.closePolitely(window);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (confirm) run.exitMs = millisecondsSince(pressed);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(program) + " failed");
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakRssMb = usage.ru_maxrss / 1024.0;
    if (confirm) {
        std::ostringstream saved;
        saved << std::ifstream(config / "SysTime.ini", std::ios::binary).rdbuf();
        if (saved.str() != kSavedSettings) throw std::runtime_error(std::string(program) + " saved no year");
    }
    std::filesystem::remove_all(config);
    return run;
}

std::vector<double> ratios(const std::vector<Run>& a, const std::vector<Run>& b, double Run::*figure) {
    std::vector<double> result;
    for (std::size_t i = 0; i < a.size(); ++i) result.push_back(a[i].*figure / b[i].*figure);
    return result;
}

std::vector<double> values(const std::vector<Run>& runs, double Run::*figure) {
    std::vector<double> result;
    for (const Run& run : runs) result.push_back(run.*figure);
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM SAME_WIDGETS FLOOR [RUNS]\n", argv[0]);
        return 2;
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        std::fprintf(stderr, "%s: no session bus; run it under dbus-run-session\n", argv[0]);
        return 2;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 101;
    if (runs < 1) {
        std::fprintf(stderr, "%s: RUNS must be at least 1\n", argv[0]);
        return 2;
    }
    const char* const programs[] = {argv[1], argv[2], argv[3]};
    try {
        Display display;
        std::vector<Run> series[std::size(programs)];
        for (const char* program : programs) measure(display, program, false);  // warm the caches once
        std::mt19937 random(1);
        std::size_t order[] = {0, 1, 2};
        for (int i = 0; i < runs; ++i) {
            std::ranges::shuffle(order, random);
            for (const std::size_t p : order) series[p].push_back(measure(display, programs[p], false));
        }
        paired::Alternation confirms;
        const auto confirm = [&] { return measure(display, argv[1], true).exitMs; };
        const auto write = [&] { return measure(display, argv[2], true, "--write").exitMs; };
        for (int i = 0; i < runs; ++i) confirms.run(confirm, write);

        std::printf(
            "start-up: %d runs, each starting the three in an order drawn from seed 1; times are medians,\n"
            "ratios the median of the runs' ratios with its distribution-free 95 %% interval\n",
            runs);
        std::printf("  %-26s %8s %12s %8s   %-26s %s\n", "", "systime", "same-widget", "floor",
                    "systime / same-widget", "systime / floor");
        const struct {
            const char* name;
            double Run::*figure;
        } rows[] = {{"exec to first paint (ms)", &Run::firstPaintMs},
                    {"cpu time (ms)", &Run::cpuMs},
                    {"peak RSS (MiB)", &Run::peakRssMb}};
        for (const auto& row : rows) {
            std::printf(
                "  %-26s %8.2f %12.2f %8.2f   ", row.name, paired::median(values(series[0], row.figure)),
                paired::median(values(series[1], row.figure)), paired::median(values(series[2], row.figure)));
            paired::print(paired::medianInterval(ratios(series[0], series[1], row.figure)));
            std::printf("   ");
            paired::print(paired::medianInterval(ratios(series[0], series[2], row.figure)));
            std::printf("\n");
        }
        std::printf(
            "confirm click to exit: %d runs, alternating in an order drawn from seed 1\n"
            "  %-26s %8s %12s   %s\n  %-26s %8.2f %12.2f   ",
            runs, "", "systime", "plain writer", "systime / plain writer [95 %]", "click to exit (ms)",
            paired::median(confirms.first), paired::median(confirms.second));
        paired::print(paired::medianInterval(confirms.ratios));
        std::printf("\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
