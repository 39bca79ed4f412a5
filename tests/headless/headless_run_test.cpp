// The headless run (./run.sh with no display): when its X server dies or it is stopped by a
// signal it says so and leaves no temporary file behind, and a bad TMPDIR is named.
#include "harness/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/types.h>
#include <vector>

using std::chrono::seconds;

namespace {

namespace fs = std::filesystem;
using harness::Clock;

// As long as the end-to-end tests give the program to show its first frame.
const Clock::duration start_limit = harness::time_limit(seconds{30});

// Waits until the headless run `run` has begun its screenshots, or has ended.
void wait_for_first_screenshot(harness::Program& run)
{
    run.wait_for_output(start_limit,
                        [](const std::string& out) { return out.find("1-start.png") != std::string::npos; });
}

// The children of process `pid` that run `command`.
std::vector<pid_t> children_running(pid_t pid, const std::string& command)
{
    std::ifstream list{"/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"};
    std::vector<pid_t> found;
    for (pid_t child = 0; list >> child;) {
        std::ifstream comm{"/proc/" + std::to_string(child) + "/comm"};
        std::string name;
        if (std::getline(comm, name) && name == command) {
            found.push_back(child);
        }
    }
    return found;
}

// The headless run whose X server dies midway: it says so last, in order after what it
// printed, and leaves no temporary directory behind.
TEST(HeadlessRun, XServerThatDiesEndsItSayingSoAndLeavesNothingBehind)
{
    const harness::TemporaryDirectory dir{"hello-raylib-headless"};
    const std::string scratch = dir.path().string();
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    {
        // Its standard output and error in one file, as a terminal shows them.
        harness::Program run{HELLO_HEADLESS_RUN,
                             {.arguments = {fs::absolute(HELLO_PROGRAM).string(), scratch},
                              .environment = {"TMPDIR=" + tmp.string()},
                              .wrapper = {"/bin/sh", "-c", R"(exec "$0" "$@" 2>&1)"}}};
        wait_for_first_screenshot(run);
        const std::vector<pid_t> servers = children_running(run.pid(), "Xvfb");
        ASSERT_EQ(servers.size(), 1U) << run.out() << run.report();
        kill(servers.front(), SIGKILL);
        const auto ending = run.wait(harness::time_limit(seconds{20}));
        ASSERT_TRUE(ending) << "still running after its X server died";
        EXPECT_EQ(harness::describe(*ending), "exited with status 1");
        const std::regex in_order{"==> virtual X server on display (:[0-9]+)\n==> screenshots\n"
                                  "(    [^\n]*\n)+error: the X server \\1 went away\n"};
        EXPECT_TRUE(std::regex_match(run.out(), in_order)) << run.out();
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "left in " << tmp.string();
}

// The headless run stopped midway by a signal, as when its terminal is closed (SIGHUP),
// leaves no temporary file behind; with a TMPDIR that names no directory it says so in
// one line.
TEST(HeadlessRun, StoppedBySignalLeavesNothingBehindAndABadTmpdirIsNamed)
{
    const harness::TemporaryDirectory dir{"hello-raylib-headless"};
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const std::vector<std::string> arguments{fs::absolute(HELLO_PROGRAM).string(), dir.path().string()};
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        {
            harness::Program run{HELLO_HEADLESS_RUN,
                                 {.arguments = arguments, .environment = {"TMPDIR=" + tmp.string()}}};
            wait_for_first_screenshot(run);
            ASSERT_FALSE(run.ended()) << run.out() << run.report();
            kill(run.pid(), signal);
            const auto ending = run.wait(harness::time_limit(seconds{10}));
            ASSERT_TRUE(ending) << "still running after the signal";
            EXPECT_FALSE(ending->exited) << harness::describe(*ending);
            EXPECT_EQ(ending->signal, signal);
        }
        EXPECT_TRUE(fs::is_empty(tmp)) << "left in " << tmp.string();
    }
    harness::Program run{HELLO_HEADLESS_RUN, {.arguments = arguments, .environment = {"TMPDIR=/nonexistent"}}};
    const auto ending = run.wait(harness::time_limit(seconds{10}));
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(harness::describe(*ending), "exited with status 1");
    EXPECT_EQ(run.err(), "error: TMPDIR is \"/nonexistent\", which cannot hold temporary files (No such file or "
                         "directory); set TMPDIR to a writable directory, or unset it\n");
}

}  // namespace
