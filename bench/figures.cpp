// Measuring one program; see figures.hpp.
#include "bench/figures.hpp"

#include "bench/measured_run.hpp"
#include "bench/percentile.hpp"
#include "expected/find_square.hpp"

#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> all_figures = {"fps",
                                              "interval_p50_ms",
                                              "interval_p99_ms",
                                              "interval_max_ms",
                                              "cpu_idle_ms_per_1000_frames",
                                              "cpu_moving_ms_per_1000_frames",
                                              "startup_ms",
                                              "startup_cpu_ms",
                                              "startup_cpu_cold_ms",
                                              "first_second_min_interval_ms",
                                              "first_second_max_interval_ms",
                                              "latency_p50_ms",
                                              "latency_p95_ms",
                                              "latency_p50_frames",
                                              "latency_p95_frames",
                                              "latency_missed_presses",
                                              "stall_min_interval_ms",
                                              "stall_fps_after",
                                              "peak_rss_kib",
                                              "rss_growth_kib",
                                              "cpu_server_held_ms_per_s"};
const std::vector<std::string> startup_figures = {"startup_ms", "startup_cpu_ms", "startup_cpu_cold_ms"};

double in_seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Frames a second between the first and the last of these presents; not measured with
// fewer than two.
double frame_rate(const std::vector<Clock::time_point>& presents)
{
    return presents.size() < 2
               ? not_measured
               : static_cast<double>(presents.size() - 1) / in_seconds(presents.back() - presents.front());
}

// Key to screen: press, then the first presented frame that shows the move. Frames
// presented before the press, still queued, are not counted.
void measure_latency(const harness::ClientWindow& window, harness::PresentedFrames& presents, int presses, Figures& f)
{
    std::vector<double> latency_ms;
    std::vector<double> latency_frames;
    int missed = 0;
    for (int press = 0; press < presses; ++press) {
        const unsigned long key = press % 2 == 0 ? XK_d : XK_a;
        presents.during(Clock::now() + milliseconds{100});  // at rest
        const expected::Square before = expected::find_square(window.grab().value_or(harness::Image{}));
        window.key(key, true);
        const auto pressed = Clock::now();
        presents.drain();
        bool seen = false;
        for (int frames = 1; frames < 60 && !seen; ++frames) {
            const auto at = presents.next(seconds{2});
            if (!at) {
                break;
            }
            const expected::Square now = expected::find_square(window.grab().value_or(harness::Image{}));
            if (now.x != before.x) {
                latency_ms.push_back(ms(*at - pressed));
                latency_frames.push_back(frames);
                seen = true;
            }
        }
        missed += seen ? 0 : 1;
        window.key(key, false);
    }
    f["latency_missed_presses"] = missed;
    f["latency_p50_ms"] = percentile(latency_ms, 50);
    f["latency_p95_ms"] = percentile(latency_ms, 95);
    f["latency_p50_frames"] = percentile(latency_frames, 50);
    f["latency_p95_frames"] = percentile(latency_frames, 95);
}

// A stall: the process stopped for 250 ms, then let go, five times. Each stop falls just
// before the next frame is due, a frame time after the last one presented less 1.5, 1,
// 0.5, 0.25 and 0 ms: while the subject draws it, where a pacing that lets a late frame's
// next follow at once shows a burst of two frames together. The shortest interval between frames
// presented in the 500 ms after each (a schedule that catches up shows short ones), and the
// frame rate over the 2 s after the last.
void measure_stall(pid_t pid, harness::PresentedFrames& presents, Figures& f)
{
    double shortest = not_measured;
    for (const int early_us : {1500, 1000, 500, 250, 0}) {
        presents.during(Clock::now() + milliseconds{200});
        const auto last = presents.next(seconds{1});
        if (last) {
            std::this_thread::sleep_until(*last + std::chrono::microseconds{16'667 - early_us});
        }
        kill(pid, SIGSTOP);
        std::this_thread::sleep_for(milliseconds{250});
        presents.drain();
        kill(pid, SIGCONT);
        const auto after = presents.during(Clock::now() + milliseconds{500});
        for (std::size_t i = 1; i < after.size(); ++i) {
            const double interval = ms(after[i] - after[i - 1]);
            shortest = std::isnan(shortest) ? interval : std::min(shortest, interval);
        }
    }
    f["stall_min_interval_ms"] = shortest;
    const auto later = presents.during(Clock::now() + seconds{2});
    f["stall_fps_after"] = frame_rate(later);
}

// The CPU to the first frame that shows the square with Mesa's shader cache off, as on the
// first run after the driver changed.
double startup_cpu_cold(const std::string& program)
{
    Run run{program, "MESA_SHADER_CACHE_DISABLE=true"};
    return run.wait_for_square(program).cpu_ms;
}

// Held: a window manager of the benchmark's own holds the server grabbed once the window
// asks to be mapped, as twm does while the user places a new window. The CPU the program
// spends meanwhile, in ms a second over 2 s: none, for one that sleeps while it cannot go on.
double cpu_while_server_held(const std::string& program)
{
    harness::VirtualDisplay display;
    harness::ServerGrabOnMap grab{display.connection()};
    harness::Program subject{program, {.display = display.name(), .environment = {"LP_NUM_THREADS=0"}}};
    if (!grab.wait_for_request(seconds{30}, &subject)) {
        throw std::runtime_error{program + ": its window never asked to be mapped; " + subject.report()};
    }
    std::this_thread::sleep_for(milliseconds{500});  // past the tenth of a second GLFW waits to see it shown
    const double before = cpu_seconds(subject.pid());
    const auto held = seconds{2};
    std::this_thread::sleep_for(held);
    const double spent = cpu_seconds(subject.pid()) - before;
    grab.release();
    return spent * 1000 / in_seconds(held);
}

}  // namespace

Figures measure_once(const std::string& program, const Settings& settings)
{
    Run run{program};
    const auto started = run.started;
    harness::Program& subject = run.program;
    const harness::ClientWindow& window = run.window;
    harness::PresentedFrames& presents = run.presents;
    Figures f;

    // Start-up: process start to the first presented frame that shows the square, and the
    // CPU spent by then.
    const Run::FirstFrame first = run.wait_for_square(program);
    f["startup_ms"] = ms(first.seen - started);
    f["startup_cpu_ms"] = first.cpu_ms;
    // The first second from it: its shortest and longest interval between frames, as even as
    // later ones where no start-up work is left for the first frames.
    std::vector<Clock::time_point> early = presents.during(first.seen + seconds{1});
    if (first.presented) {
        early.insert(early.begin(), first.seen);
    }
    std::vector<double> early_intervals;
    for (std::size_t i = 1; i < early.size(); ++i) {
        early_intervals.push_back(ms(early[i] - early[i - 1]));
    }
    f["first_second_min_interval_ms"] = percentile(early_intervals, 0);
    f["first_second_max_interval_ms"] = percentile(early_intervals, 100);
    const double rss_start = status_kib(subject.pid(), "VmRSS");

    // Idle: frame rate, intervals and CPU time (the scheduler's count: a few hundred ms of
    // CPU in a phase, where the clock's 10 ms ticks would be a few per cent).
    double cpu_ms = cpu_ms_fine(subject.pid());
    const auto idle = presents.during(Clock::now() + settings.phase);
    const double idle_cpu_ms = cpu_ms_fine(subject.pid()) - cpu_ms;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < idle.size(); ++i) {
        intervals.push_back(ms(idle[i] - idle[i - 1]));
    }
    if (idle.size() < 2) {
        throw std::runtime_error{program + ": too few frames presented"};
    }
    f["fps"] = frame_rate(idle);
    f["interval_p50_ms"] = percentile(intervals, 50);
    f["interval_p99_ms"] = percentile(intervals, 99);
    f["interval_max_ms"] = percentile(intervals, 100);
    f["cpu_idle_ms_per_1000_frames"] = idle_cpu_ms * 1000 / static_cast<double>(idle.size());

    // A movement key held: D and A in turn, half a second each, so the square stays near.
    cpu_ms = cpu_ms_fine(subject.pid());
    std::size_t moving_frames = 0;
    const auto moving_end = Clock::now() + settings.phase;
    for (int turn = 0; Clock::now() < moving_end; ++turn) {
        const unsigned long key = turn % 2 == 0 ? XK_d : XK_a;
        window.key(key, true);
        moving_frames += presents.during(std::min(moving_end, Clock::now() + milliseconds{500})).size();
        window.key(key, false);
    }
    f["cpu_moving_ms_per_1000_frames"] =
        moving_frames == 0 ? not_measured
                           : (cpu_ms_fine(subject.pid()) - cpu_ms) * 1000 / static_cast<double>(moving_frames);

    measure_latency(window, presents, settings.presses, f);
    measure_stall(subject.pid(), presents, f);

    if (subject.ended()) {
        throw std::runtime_error{program + ": ended during the run; " + subject.report()};
    }
    f["rss_growth_kib"] = status_kib(subject.pid(), "VmRSS") - rss_start;
    f["peak_rss_kib"] = status_kib(subject.pid(), "VmHWM");
    window.tap(XK_Escape);
    const auto ending = subject.wait(seconds{5});
    if (!ending || !ending->exited || ending->code != 0) {
        throw std::runtime_error{program + ": did not end with status 0 on Escape"};
    }
    f["startup_cpu_cold_ms"] = startup_cpu_cold(program);
    f["cpu_server_held_ms_per_s"] = cpu_while_server_held(program);
    return f;
}

Figures measure_startup(const std::string& program)
{
    Figures f;
    {
        Run run{program};
        const Run::FirstFrame first = run.wait_for_square(program);
        f["startup_ms"] = ms(first.seen - run.started);
        f["startup_cpu_ms"] = first.cpu_ms;
    }
    f["startup_cpu_cold_ms"] = startup_cpu_cold(program);
    return f;
}

std::string cpu_model()
{
    std::ifstream in{"/proc/cpuinfo"};
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("model name")) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

}  // namespace bench
