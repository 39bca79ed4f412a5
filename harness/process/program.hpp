// Runs a program as a child process, in an empty working directory of its own, with its
// standard output and error kept, and waits for it with a time limit.
// Errors are said as harness.hpp says: setting up throws, reading gives std::optional.
//   Program program{"hello-raylib", {.display = display.name(), .environment = {"LANG=C"}}};
//   const auto ending = program.wait(time_limit(seconds{30}));  // nothing on time-out; program.report() says why
#pragma once

#include "harness/process/child_process.hpp"
#include "harness/process/files.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

// What a program runs with. Its environment is this process's, but for DISPLAY, which it
// gets only as `display` says; `environment` is set over it and `unset` left out.
// (Each member is given, if empty, for GCC's -Wmissing-field-initializers.)
// NOLINTBEGIN(readability-redundant-member-init)
struct ProgramOptions {
    std::vector<std::string> arguments = {};
    std::string display = {};                   // such as ":3"; none when empty
    std::vector<std::string> environment = {};  // each NAME=value
    std::vector<std::string> unset = {};        // names
    std::vector<std::string> wrapper = {};      // a command that runs it, such as valgrind and its options
    std::optional<User> user = {};              // who it runs as, owning its working directory
    std::vector<int> closed = {};               // of 0, 1, 2: those it starts with closed; what it writes there is lost
};
// NOLINTEND(readability-redundant-member-init)

// A program run as a child process, with an empty working directory of its own and its
// standard output and error kept in files; killed, if still running, with this object.
class Program {
  public:
    // Throws std::invalid_argument for an entry of `environment` that is not NAME=value.
    explicit Program(const std::filesystem::path& executable, const ProgramOptions& options = {});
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
