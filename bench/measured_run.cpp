// A program under measurement; see measured_run.hpp.
#include "bench/measured_run.hpp"

#include "expected/find_square.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// The program's window on `display`, focused; throws when it does not come.
harness::ClientWindow focused_window(const harness::VirtualDisplay& display, harness::Program& program,
                                     const std::string& path)
{
    const auto found =
        harness::wait_for_window(display.connection(), expected::title, std::chrono::seconds{30}, &program);
    if (!found) {
        throw std::runtime_error{path + ": no window appeared; " + program.report()};
    }
    found->focus();
    return *found;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order here: the display
// must be up before the program starts, and the window found before its presents can be watched.
// The clock is read between display and program, so the server's own start is not counted.
Run::Run(const std::string& path, const std::string& variable)
    : program{path,
              {.display = display.name(),
               .environment = variable.empty() ? std::vector<std::string>{"LP_NUM_THREADS=0"}
                                               : std::vector<std::string>{"LP_NUM_THREADS=0", variable}}},
      window{focused_window(display, program, path)}, presents{display.connection(), window.id()}
{
}

Run::FirstFrame Run::wait_for_square(const std::string& path)
{
    // Where the square shows already, its frame was presented before this; else the first
    // frame presented from now on that shows it.
    FirstFrame first{Clock::now(), cpu_ms_fine(program.pid()), false};
    // Each presented frame replaces the result, and this condition then decides whether it was the
    // one. The ten seconds apply to each frame anew, not to the whole wait.
    while (!expected::find_square(window.grab().value_or(harness::Image{})).visible) {
        const auto seen = presents.next(std::chrono::seconds{10});
        if (!seen) {
            throw std::runtime_error{path + ": the square never showed"};
        }
        first = {*seen, cpu_ms_fine(program.pid()), true};
    }
    return first;
}

double cpu_seconds(pid_t pid)
{
    std::ifstream in{"/proc/" + std::to_string(pid) + "/stat"};
    std::string text{std::istreambuf_iterator<char>{in}, {}};
    // The second field is the program's name in parentheses, which may itself hold spaces or
    // parentheses. Cutting after the last one and its space leaves the third field first, hence
    // the count from 3.
    std::istringstream fields{text.substr(text.rfind(')') + 2)};
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are the user and system time in clock ticks; at 100 ticks a second, 250
        // of them make 2.5 s.
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpu_ms_fine(pid_t pid)
{
    double total = 0;
    bool found = false;
    std::error_code error;
    // The error code keeps a process already gone from throwing here: the listing is then empty
    // and the result not measured. A thread that ends before its file is opened adds nothing.
    for (const auto& task : std::filesystem::directory_iterator{"/proc/" + std::to_string(pid) + "/task", error}) {
        std::ifstream in{task.path() / "sched"};
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("se.sum_exec_runtime")) {
                total += std::stod(line.substr(line.find(':') + 1));
                found = true;
            }
        }
    }
    // A count that was found may be zero, so the flag, not the total, tells a missing one.
    return found ? total : not_measured;
}

double status_kib(pid_t pid, const std::string& key)
{
    std::ifstream in{"/proc/" + std::to_string(pid) + "/status"};
    for (std::string line; std::getline(in, line);) {
        // The colon makes the key match a whole name, not the start of a longer one.
        if (line.starts_with(key + ":")) {
            // The conversion skips the blanks before the number and stops at the unit after it.
            return std::stod(line.substr(key.size() + 1));
        }
    }
    return not_measured;
}

}  // namespace bench
