// Runs a program as a child process, in an empty working directory of its own, with its
// standard output and error kept, and waits for it with a time limit.
// Errors are said as harness.hpp says: setting up throws, reading gives std::optional.
#pragma once

#include "child_process.hpp"
#include "files.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

// A program run as a child process, with an empty working directory of its own and its
// standard output and error kept in files; killed, if still running, with this object.
class Program {
  public:
    // `environment` is added to this process's environment, DISPLAY left out;
    // an entry without '=' removes that variable. A `wrapper` (such as valgrind and
    // its options) runs the program; `arguments` follow it. It runs as `user`, who then
    // owns its working directory, when one is given. The descriptors of 0, 1, 2 in
    // `closed` are closed when it starts; what it writes there is lost.
    Program(const std::filesystem::path& executable, const std::vector<std::string>& environment,
            const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& arguments = {},
            const std::optional<User>& user = std::nullopt, const std::vector<int>& closed = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&&) = delete;
    Program& operator=(Program&&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // How it ended, or nothing when it still runs after `timeout`.
    std::optional<ExitStatus> wait(Clock::duration timeout);
    // True once it has ended; never waits.
    bool ended() { return wait(Clock::duration::zero()).has_value(); }
    // "running" or how it ended, then its standard error: for failure messages.
    std::string report();
    [[nodiscard]] std::string out() const;
    // Waits until `ready` holds of its standard output so far, looking again each time it
    // writes, and giving up at once when it ends: whether `ready` held last.
    bool wait_for_output(Clock::duration timeout, const std::function<bool(const std::string&)>& ready);
    [[nodiscard]] std::string err() const;
    [[nodiscard]] const std::filesystem::path& work_dir() const { return work_dir_; }

  private:
    void remove_directory();

    pid_t pid_ = -1;
    int slot_ = -1;  // among the directories removed when this process is stopped by a signal
    std::optional<ExitStatus> ending_;
    std::filesystem::path dir_;
    std::filesystem::path work_dir_;
};

}  // namespace harness
