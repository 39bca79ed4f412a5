// What the benchmark measures of one program, each on a private Xvfb: a run's figures
// (frames presented and their intervals, CPU idle and with a key held, start-up time and
// CPU with Mesa's shader cache and without, key-to-screen latency, stalls, resident
// memory, the CPU spent while another client holds the server), and start-up alone.
//   const Figures figures = measure_once("build/hello-raylib", Settings{});
//   figures.at("startup_cpu_ms");  // not_measured (NaN) where it could not be
#pragma once

#include "harness/harness.hpp"

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace bench {

using harness::Clock;

struct Settings {
    Clock::duration phase = std::chrono::seconds{10};  // idle, and again with a key held
    int presses = 30;                                  // for the key-to-screen latency
    int runs = 3;                                      // per subject, interleaved
    bool startup_only = false;                         // start-up alone, runs times
};

// One run's figures; the names are the table's and the JSON's.
using Figures = std::map<std::string, double>;
constexpr double not_measured = std::numeric_limits<double>::quiet_NaN();

// The figures' names, in the table's order: of a whole run, and of start-up alone.
extern const std::vector<std::string> all_figures;
extern const std::vector<std::string> startup_figures;

double in_seconds(Clock::duration d);

// One whole run of the program.
Figures measure_once(const std::string& program, const Settings& settings);
// Start-up alone: the subject started, its first frame with the square awaited, and started
// again with Mesa's shader cache off.
Figures measure_startup(const std::string& program);
// The machine's CPU, as /proc/cpuinfo names it.
std::string cpu_model();

}  // namespace bench
