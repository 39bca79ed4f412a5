// A program under measurement on an Xvfb of its own, and what the kernel counts of a
// process: its CPU time, coarse and fine, and its memory.
//   Run run{"build/hello-raylib"};  // its window found and focused, its frames watched
//   const Run::FirstFrame first = run.wait_for_square("build/hello-raylib");
//   first.cpu_ms;  // the CPU it had spent by the frame that first showed the square
#pragma once

#include "bench/figures.hpp"
#include "harness/harness.hpp"

#include <string>
#include <sys/types.h>

namespace bench {

// The program started on a display of its own, its window found and focused, and the
// frames it presents watched; throws when no window comes.
struct Run {
    // The software renderer renders on the program's own thread: steadier figures. A
    // `variable` ("NAME=value") is set for the program too.
    explicit Run(const std::string& path, const std::string& variable = "");

    // The first presented frame that shows the square: when its present was seen, and the
    // CPU the program had spent by then, read at once, before the window's pixels are read,
    // as the program goes on meanwhile.
    struct FirstFrame {
        Clock::time_point seen;
        double cpu_ms = 0;
        bool presented = false;  // false where it showed before its frames were watched: seen is then now
    };
    // Waits for it; throws when none comes.
    FirstFrame wait_for_square(const std::string& path);

    harness::VirtualDisplay display;
    Clock::time_point started = Clock::now();
    harness::Program program;
    harness::ClientWindow window;
    harness::PresentedFrames presents;
};

// CPU time of the process and all its threads, user and system, in seconds.
double cpu_seconds(pid_t pid);
// CPU time of the process's threads that still run, in ms to the microsecond, from the
// scheduler's own count (/proc/PID/task/TID/sched): the clock ticks above are 10 ms, too
// coarse for start-up. Not measured where the kernel keeps no such count.
double cpu_ms_fine(pid_t pid);
// A line of /proc/PID/status in KiB, such as VmRSS or VmHWM; not measured when the
// process is gone.
double status_kib(pid_t pid, const std::string& key);

}  // namespace bench
