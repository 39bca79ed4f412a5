// The program started as users start it: on an X server that resets once its last client
// leaves (Xvfb started by hand or by xvfb-run, without -noreset), run right after a run,
// or right after a tool such as xdpyinfo came and went, with nothing of the tests' own
// holding the server while it starts.
#include "tests/e2e/window_test.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace e2e;  // the end-to-end tests' shared helpers

// A server as xvfb-run starts it, with an authorization cookie of its own, for as long as
// this object lives. xvfb-run runs a shell that tells the display and the cookie's file,
// then reads its standard input until this object closes its end; xvfb-run then ends its
// server. (Debian 13's xvfb-run takes descriptor 3 for itself.)
class XvfbRun {
  public:
    explicit XvfbRun(const std::string& server_arguments)
    {
        std::array<int, 2> fds{-1, -1};
        if (pipe2(fds.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error{"cannot make a pipe for xvfb-run"};
        }
        hold_ = fds[1];
        const fs::path told = dir_.path() / "display";
        harness::ChildOptions command;
        command.argv = {"xvfb-run",
                        "-a",
                        "-e",
                        log().string(),
                        "-s",
                        server_arguments,
                        "sh",
                        "-c",
                        R"(printf '%s\n%s\n' "$DISPLAY" "$XAUTHORITY" >"$0.new" && mv "$0.new" "$0" && exec cat)",
                        told.string()};
        command.stdin_fd = fds[0];
        for (char** e = environ; *e != nullptr; ++e) {
            command.environment.emplace_back(*e);
        }
        pid_ = harness::start_child(command);
        close(fds[0]);
        if (!harness::wait_for_files(
                dir_.path(), harness::time_limit(seconds{20}), [&] { return fs::exists(told); }, pid_)) {
            throw std::runtime_error{"xvfb-run started no server; it said: " + harness::read_whole(log())};
        }
        std::istringstream lines{harness::read_whole(told)};
        std::getline(lines, display_);
        std::getline(lines, authority_);
    }
    ~XvfbRun()
    {
        close(hold_);
        if (!harness::wait_child(pid_, harness::time_limit(seconds{10}))) {
            harness::end_child(pid_);
        }
    }
    XvfbRun(const XvfbRun&) = delete;
    XvfbRun& operator=(const XvfbRun&) = delete;
    XvfbRun(XvfbRun&&) = delete;
    XvfbRun& operator=(XvfbRun&&) = delete;

    [[nodiscard]] const std::string& display() const { return display_; }
    [[nodiscard]] const std::string& authority() const { return authority_; }  // XAUTHORITY
    [[nodiscard]] fs::path log() const { return dir_.path() / "server.log"; }  // xvfb-run's and its server's

  private:
    harness::TemporaryDirectory dir_{"hello-raylib-xvfb-run"};
    int hold_ = -1;
    pid_t pid_ = -1;
    std::string display_;
    std::string authority_;
};

// A connection of the test's own, as a tool such as xdpyinfo makes: made once more where
// the server, resetting as the program before left it, closed the first.
harness::Display* connect_as_a_tool(const std::string& display)
{
    try {
        return harness::connect(display);
    } catch (const std::runtime_error&) {
        return harness::connect(display);
    }
}

// From a server's -audit 4 log: the processes that left it with no connection of theirs
// and then connected again, each with its lines. Between the two, a server that nothing
// else holds resets, and a connection made as it resets is closed.
std::map<pid_t, std::string> left_and_came_back(const std::string& log, const std::vector<pid_t>& programs)
{
    static const std::regex connected{R"(client (\d+) connected from local host \(.* pid=(\d+) \))"};
    static const std::regex disconnected{R"(client (\d+) disconnected)"};
    std::map<int, pid_t> client_of;  // the server's client number, while connected
    std::map<pid_t, int> open;
    std::map<pid_t, std::string> lines;
    std::set<pid_t> gaps;
    std::istringstream in{log};
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, connected)) {
            const pid_t pid = std::stoi(m[2]);
            if (lines.contains(pid) && open[pid] == 0) {
                gaps.insert(pid);
            }
            client_of[std::stoi(m[1])] = pid;
            ++open[pid];
            lines[pid] += line + "\n";
        } else if (std::regex_search(line, m, disconnected) && client_of.contains(std::stoi(m[1]))) {
            const pid_t pid = client_of[std::stoi(m[1])];
            client_of.erase(std::stoi(m[1]));
            --open[pid];
            lines[pid] += line + "\n";
        }
    }
    std::map<pid_t, std::string> found;
    for (const pid_t pid : programs) {
        if (!lines.contains(pid)) {
            found[pid] = "(no connection of it in the server's log)\n";
        } else if (gaps.contains(pid)) {
            found[pid] = lines[pid];
        }
    }
    return found;
}

// Starts the program `runs` times, one right after the other, on `display`, which nothing
// else holds: before every other run a client comes and goes, as xdpyinfo would. Each run
// must open its window, which is then closed through a connection of the test's own, made
// only once the program says the window is open and closed as it ends. Every program's
// connections must overlap, as the server's audit log (`log`, read at the end) shows.
void expect_each_run_starts(const std::string& display, const std::function<std::string()>& log)
{
    constexpr int runs = 24;
    std::vector<pid_t> programs;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of " + std::to_string(runs));
        if (run % 2 == 0) {
            XCloseDisplay(connect_as_a_tool(display));
        }
        harness::Program program{program_path(), {.display = display}};
        programs.push_back(program.pid());
        const bool open = program.wait_for_output(start_limit, [](const std::string& out) {
            return out.find("TIMER: Target time per frame") != std::string::npos;
        });
        ASSERT_TRUE(open) << "the window did not open: " << program.report();
        harness::Display* const connection = connect_as_a_tool(display);
        const auto window = harness::wait_for_window(connection, expected::title, start_limit, &program);
        if (window) {
            window->request_close();
        }
        XCloseDisplay(connection);
        ASSERT_TRUE(window) << "no window titled \"" << expected::title << "\": " << program.report();
        const auto ending = program.wait(start_limit);
        ASSERT_TRUE(ending) << "still running after its window was closed";
        EXPECT_TRUE(ending->exited && ending->code == 0) << program.report();
    }
    for (const auto& [pid, lines] : left_and_came_back(log(), programs)) {
        ADD_FAILURE() << "the program (process " << pid
                      << ") left the server with no connection of its own while it started:\n"
                      << lines;
    }
}

TEST(OnAResettingServer, EachOfManyRunsBackToBackOpensItsWindow)
{
    const harness::VirtualDisplay display{1024,
                                          768,
                                          {"-audit", "4"},
                                          24,
                                          harness::x_server_from_environment(),
                                          harness::Resets::when_the_last_client_leaves};
    expect_each_run_starts(display.name(), [&] { return display.messages(); });
}

TEST(UnderXvfbRun, EachOfManyRunsBackToBackOpensItsWindow)
{
    if (!harness::on_path("xvfb-run") || !harness::on_path("xauth")) {
        GTEST_SKIP() << "xvfb-run or xauth is not installed (./test.sh installs xvfb and xauth)";
    }
    const XvfbRun server{"-screen 0 1024x768x24 -audit 4"};
    // The program and the tests' own connections show the server's cookie, as xvfb-run's
    // command would.
    const harness::ScopedEnvironmentVariable cookie{"XAUTHORITY", server.authority()};
    expect_each_run_starts(server.display(), [&] { return harness::read_whole(server.log()); });
}

}  // namespace
