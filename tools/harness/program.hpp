// Runs a program as a child process, in an empty working directory of its own, with its
// standard output and error kept, and waits for it with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

using Clock = std::chrono::steady_clock;

// How a child process ended: its exit status, or the signal that killed it.
struct Ending {
    bool exited = false;
    int status = -1;
    int signal = 0;
};

// Waits for the child `pid`, up to `timeout`: how it ended, or nothing while it runs.
std::optional<Ending> wait_child(pid_t pid, Clock::duration timeout);
// Ends the child `pid`: SIGTERM, then SIGKILL if it does not go.
void end_child(pid_t pid);

// A program run as a child process, with an empty working directory of its own and its
// standard output and error kept in files; killed, if still running, with this object.
class Program {
  public:
    // `environment` is added to this process's environment, DISPLAY left out;
    // an entry without '=' removes that variable. A `wrapper` (such as valgrind and
    // its options) runs the program.
    Program(const std::filesystem::path& executable, const std::vector<std::string>& environment,
            const std::vector<std::string>& wrapper = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&&) = delete;
    Program& operator=(Program&&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // How it ended, or nothing when it still runs after `timeout`.
    std::optional<Ending> wait(Clock::duration timeout);
    [[nodiscard]] std::string out() const;
    [[nodiscard]] std::string err() const;
    [[nodiscard]] const std::filesystem::path& work_dir() const { return work_dir_; }

  private:
    pid_t pid_ = -1;
    std::optional<Ending> ending_;
    std::filesystem::path dir_;
    std::filesystem::path work_dir_;
};

}  // namespace harness
