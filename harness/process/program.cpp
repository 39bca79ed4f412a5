// Runs a program as a child process; see program.hpp.
#include "harness/process/program.hpp"

#include "harness/process/descriptor.hpp"
#include "harness/process/file_wait.hpp"
#include "harness/process/removed_on_signal.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace harness {

namespace fs = std::filesystem;

// Runs one executable with a temporary directory that holds its `out` and `err` files and its
// `work` directory. The constructor makes the directory, builds the environment and command line,
// and starts the child; the output is read back later by path. wait() keeps the ending in ending_,
// which the other methods rely on, because a child can be waited for successfully only once.
Program::Program(const fs::path& executable, const ProgramOptions& options)
{
    // Checked before anything is made on disk, so a bad entry leaves nothing to clean up.
    for (const std::string& entry : options.environment) {
        if (entry.find('=') == std::string::npos) {
            throw std::invalid_argument{"\"" + entry + "\" is not NAME=value, for the environment of " +
                                        executable.string()};
        }
    }
    const std::optional<User>& user = options.user;
    dir_ = make_temporary_directory("hello-raylib-run", user);
    slot_ = remove_on_signal(dir_);
    work_dir_ = dir_ / "work";
    fs::create_directory(work_dir_);
    if (user && chown(work_dir_.c_str(), user->uid, user->gid) != 0) {
        // The destructor does not run when the constructor throws, so each failure from here on
        // removes the directory itself.
        remove_directory();
        throw std::runtime_error{"cannot give " + dir_.string() + " to user " + std::to_string(user->uid)};
    }

    ChildOptions child;
    for (char** e = environ; *e != nullptr; ++e) {
        child.environment.emplace_back(*e);
    }
    const auto leave_out = [&](const std::string& name) {
        // The "=" belongs to the prefix: leaving out LANG must not drop LANGUAGE=en as well.
        std::erase_if(child.environment, [&](const std::string& s) { return s.starts_with(name + "="); });
    };
    leave_out("DISPLAY");
    for (const std::string& name : options.unset) {
        leave_out(name);
    }
    for (const std::string& entry : options.environment) {
        // The inherited entry goes first, so each name set here appears once; of "A=1" and then
        // "A=2", only "A=2" stays.
        leave_out(entry.substr(0, entry.find('=')));
        child.environment.push_back(entry);
    }
    if (!options.display.empty()) {
        child.environment.push_back("DISPLAY=" + options.display);
    }
    // A path made absolute, as the child runs in a directory of its own; a bare name is
    // looked up on PATH.
    child.argv = options.wrapper;
    child.argv.push_back(executable.has_parent_path() ? fs::absolute(executable).string() : executable.string());
    // A wrapper {"valgrind", "-q"}, the program /b/app and the argument "x" give: valgrind -q
    // /b/app x.
    child.argv.insert(child.argv.end(), options.arguments.begin(), options.arguments.end());
    child.work_dir = work_dir_;
    child.user = user;
    child.closed = options.closed;
    // Opened by this process, so a child run as another user can write to them despite mode 0600.
    // Both close here when the constructor ends; the child keeps its own duplicates.
    const Descriptor out_file{open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    const Descriptor err_file{open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    child.stdout_fd = out_file.get();
    child.stderr_fd = err_file.get();
    try {
        if (out_file.get() < 0 || err_file.get() < 0) {
            throw std::runtime_error{"cannot make the output files in " + dir_.string()};
        }
        pid_ = start_child(child);
    } catch (...) {
        remove_directory();
        throw;
    }
}

Program::~Program()
{
    // Once an ending is recorded the pid may belong to another process, so it must not be
    // signalled.
    if (!ending_) {
        end_child(pid_);
    }
    remove_directory();
}

void Program::remove_directory()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    forget_on_signal(slot_);
}

std::optional<ExitStatus> Program::wait(Clock::duration timeout)
{
    if (!ending_) {
        // A time-out leaves ending_ empty, so a later call waits again.
        ending_ = wait_child(pid_, timeout);
    }
    return ending_;
}

std::string Program::report()
{
    const auto ending = wait(Clock::duration::zero());
    const std::string err_text = err();
    return "the program " + (ending ? describe(*ending) : std::string{"is running"}) +
           "; its standard error: " + (err_text.empty() ? "(empty)" : "\n" + err_text);
}

std::string Program::out() const { return read_whole(dir_ / "out"); }

std::string Program::err() const { return read_whole(dir_ / "err"); }

bool Program::wait_for_output(Clock::duration timeout, const std::function<bool(const std::string&)>& ready)
{
    // pid_ can no longer be watched, so one look at the output decides.
    if (ending_) {
        return ready(out());
    }
    const auto written = [&] { return ready(out()); };
    // Watches dir_, where `out` lies, not the program's working directory; a write to `err` also
    // causes a look.
    return wait_for_files(dir_, timeout, written, pid_);
}

}  // namespace harness
