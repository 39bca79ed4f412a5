// How long the tests, the harness and the headless run wait for anything: a limit set for
// a quiet machine, times HELLO_TIME_SCALE (a whole number, 1 unless set) on a slow one,
// such as another architecture's emulation. The one place every such limit comes from.
//   program.wait(time_limit(seconds{30}));  // 90 s under HELLO_TIME_SCALE=3
//   WindowManager manager{"xfwm4"};       // waited for within start_limit()
#pragma once

#include "harness/process/child_process.hpp"

#include <string>

namespace harness {

// HELLO_TIME_SCALE, read once. Throws std::runtime_error, saying so, when it is set to
// anything but a whole number from 1 to 999.
int time_scale();

// `quiet` times time_scale().
Clock::duration time_limit(Clock::duration quiet);

// How long a helper (a window manager, a compositor, a session bus) may take to start:
// generous, as a loaded two-core machine starts the larger ones slowly.
Clock::duration start_limit();

// A limit as a failure says it: "30 s".
std::string in_seconds(Clock::duration limit);

}  // namespace harness
