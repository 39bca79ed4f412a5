// Starting child processes and waiting for them, with a time limit.
// Errors are said as harness.hpp says: setting up throws, reading gives std::optional.
//   const pid_t child = start_child({.argv = {"Xvfb", ":9"}});
//   end_child(child);
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace harness {

using Clock = std::chrono::steady_clock;

// How a child process ended: its exit status, or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = -1;  // the exit status, when it exited
    int signal = 0;
};
// "exited with status 1", "killed by signal 11 (SEGV)".
std::string describe(const ExitStatus& ending);

// A command line of words separated by spaces; a backslash keeps the character after it
// as it is, so "a\ b" is one word holding a space.
std::vector<std::string> split_words(std::string_view line);

// A user a child runs as.
struct User {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Whether `command` is an executable file in a directory of PATH.
bool on_path(std::string_view command);

// What a child process starts with.
struct ChildOptions {
    std::vector<std::string> argv;         // argv[0] is looked up on PATH
    std::vector<std::string> environment;  // the whole environment
    std::filesystem::path work_dir;        // empty: the caller's
    int stdin_fd = -1;                     // -1: /dev/null
    int stdout_fd = -1;                    // -1: /dev/null
    int stderr_fd = -1;                    // -1: /dev/null
    int keep_fd = -1;                      // handed on as descriptor 3; -1: none
    int death_signal = SIGKILL;            // sent to it when this process dies
    std::optional<User> user;              // nothing: this process's own
    std::vector<int> closed;               // of 0, 1, 2: those it starts with closed
};
// Starts a child that holds no descriptor but 0, 1, 2 (and 3 when `keep_fd` is given),
// and dies with this process. When it cannot be set up it writes why on its standard
// error (or, before that is set up, on this process's) and exits with status 126; when
// it cannot be run, likewise with status 127.
pid_t start_child(const ChildOptions& options);

// Waits for the child `pid`, up to `timeout`: how it ended, or nothing while it runs.
std::optional<ExitStatus> wait_child(pid_t pid, Clock::duration timeout);
// A descriptor of the process `pid` (a pidfd), readable once it has ended, for the caller to
// close; -1 where the kernel gives none.
int process_descriptor(pid_t pid);
// Ends the child `pid` and whatever it started (its process group, which start_child
// gives it): SIGTERM, then SIGKILL if it does not go within 5 s (whatever HELLO_TIME_SCALE
// says), and SIGKILL for what is left.
void end_child(pid_t pid);

}  // namespace harness
