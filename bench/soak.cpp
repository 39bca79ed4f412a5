// The soak; see soak.hpp.
#include "bench/soak.hpp"

#include "bench/measured_run.hpp"
#include "bench/report.hpp"
#include "harness/harness.hpp"

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <vector>

namespace bench {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Runs one program for the given minutes while alternately holding D and A, counting presented
// frames and sampling resident memory once a minute. Escape then asks the program to quit, and the
// two series become a printed summary and a JSON file. minutes must be at least 1, since the
// summary reads the first and last samples.
int soak(const std::string& program, int minutes, const std::string& json_path)
{
    Run run{program};
    harness::Program& subject = run.program;
    const harness::ClientWindow* found = &run.window;
    harness::PresentedFrames& presents = run.presents;
    std::cout << "soak: " << program << " for " << minutes << " min, D or A held for 0.25 s every 5 s\n";
    std::vector<double> fps;
    std::vector<double> rss;
    for (int minute = 0; minute < minutes; ++minute) {
        const auto end = Clock::now() + seconds{60};
        std::size_t frames = 0;
        for (int turn = 0; Clock::now() < end; ++turn) {
            const unsigned long key = turn % 2 == 0 ? XK_d : XK_a;
            found->key(key, true);
            // Both waits are clipped to the minute's end and both are counted, so no stretch is
            // left out. A full turn is 0.25 + 4.75 = 5 s, about 12 turns a minute.
            frames += presents.during(std::min(end, Clock::now() + milliseconds{250})).size();
            found->key(key, false);
            frames += presents.during(std::min(end, Clock::now() + milliseconds{4750})).size();
        }
        // Divides by the nominal minute: 3600 frames give 60.0.
        fps.push_back(static_cast<double>(frames) / 60.0);
        rss.push_back(status_kib(subject.pid(), "VmRSS"));
        std::cout << "  minute " << minute + 1 << ": " << std::fixed << std::setprecision(2) << fps.back()
                  << " frames/s, resident " << std::setprecision(0) << rss.back() << " KiB\n"
                  << std::flush;
    }
    found->tap(XK_Escape);
    const auto ending = subject.wait(seconds{5});
    // The baseline is the end of the first minute, so memory taken during start-up is not counted
    // as growth; a one-minute soak gives 0.
    const double growth = rss.back() - rss.front();
    std::cout << "resident memory, first minute to last: " << std::showpos << growth << std::noshowpos
              << " KiB; frame rate " << std::setprecision(2) << *std::ranges::min_element(fps) << " to "
              << *std::ranges::max_element(fps) << " per second\n";
    write_json_file(json_path, {{"minutes", minutes}, {"rss_growth_kib", growth}, {"fps_per_minute", fps}});
    // An empty ending means no exit within 5 s and yields 1. Growth and frame rate do not affect
    // the result.
    return ending && ending->exited && ending->code == 0 ? 0 : 1;
}

}  // namespace bench
