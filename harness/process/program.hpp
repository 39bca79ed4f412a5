// Runs a program as a child process, in an empty working directory of its own, with its
// standard output and error kept, and waits for it with a time limit.
// Errors are said as harness.hpp says: setting up throws, reading gives std::optional.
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

// A whole file's contents; empty when it cannot be read.
std::string read_whole(const std::filesystem::path& path);

// The directory for temporary files: TMPDIR, or /tmp when that is unset or empty. Throws
// std::runtime_error, saying what is wrong with TMPDIR, when it names no directory.
std::filesystem::path temporary_root();

// A new directory under the temporary directory, named NAME-XXXXXX, given to `user` when
// one is named; throws std::runtime_error when it cannot be made.
std::filesystem::path make_temporary_directory(const std::string& name, const std::optional<User>& user = std::nullopt);

// Such a directory, removed with all it holds with this object.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(const std::string& name, const std::optional<User>& user = std::nullopt)
        : path_{make_temporary_directory(name, user)}
    {
    }
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    TemporaryDirectory(TemporaryDirectory&&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// What a child process starts with.
struct ChildOptions {
    std::vector<std::string> argv;         // argv[0] is looked up on PATH
    std::vector<std::string> environment;  // the whole environment
    std::filesystem::path work_dir;        // empty: the caller's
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

// Removes the temporary directories of the programs still running; safe in a signal
// handler, for ways out that skip the programs' destructors.
void remove_temporary_directories();

// Waits for the child `pid`, up to `timeout`: how it ended, or nothing while it runs.
std::optional<ExitStatus> wait_child(pid_t pid, Clock::duration timeout);
// Ends the child `pid`: SIGTERM, then SIGKILL if it does not go.
void end_child(pid_t pid);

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
