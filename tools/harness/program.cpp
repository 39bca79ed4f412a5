// Runs a program as a child process; see program.hpp.
#include "program.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace harness {
namespace {

namespace fs = std::filesystem;

std::string read_whole(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    // A file that is not there yet reads as an empty string, as when the child has not opened its
    // output.
    return {std::istreambuf_iterator<char>{in}, {}};
}

}  // namespace

std::optional<Ending> wait_child(pid_t pid, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so the deadline below is reached. The check
        // comes first, so even a zero timeout notices a child that has already ended.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) {
                return Ending{.exited = true, .status = WEXITSTATUS(status)};
            }
            return Ending{.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        }
        // An interrupted call is tried again. Any other error, such as no such child, gives an
        // Ending with status -1 and signal 0 instead of polling to the deadline.
        if (done < 0 && errno != EINTR) {
            return Ending{};
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds{2});
    }
}

void end_child(pid_t pid)
{
    // kill() takes 0 as the caller's own process group and -1 as every process it may signal.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    if (!wait_child(pid, seconds{5})) {
        kill(pid, SIGKILL);
        wait_child(pid, seconds{5});
    }
}

Program::Program(const fs::path& executable, const std::vector<std::string>& environment,
                 const std::vector<std::string>& wrapper)
{
    std::string pattern = (fs::temp_directory_path() / "hello-raylib-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error{"cannot make a temporary directory"};
    }
    dir_ = pattern;
    work_dir_ = dir_ / "work";
    fs::create_directory(work_dir_);

    // The environment is built before fork(): the child only calls what is safe there.
    std::vector<std::string> strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            strings.emplace_back(*e);
        }
    }
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        // The old value goes first, so "A=1" replaces A and a lone "A" only removes it. As this
        // runs after the filter above, an entry can set DISPLAY again.
        std::erase_if(strings, [&](const std::string& s) { return s.starts_with(name + "="); });
        if (entry.find('=') != std::string::npos) {
            strings.push_back(entry);
        }
    }
    std::vector<char*> env;
    env.reserve(strings.size() + 1);
    // Non-const on purpose: exec wants char*, which only the non-const data() gives.
    // cppcheck-suppress constVariableReference
    for (std::string& s : strings) {
        // These pointers reach into `strings`, which must stay unchanged until the exec.
        env.push_back(s.data());
    }
    env.push_back(nullptr);
    // Absolute: the child runs in its own working directory.
    std::vector<std::string> command = wrapper;
    command.push_back(fs::absolute(executable).string());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // cppcheck-suppress constVariableReference
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The wrapper's first word if there is one, else the program itself.
    const std::string& path = command.front();
    const std::string out = (dir_ / "out").string();
    const std::string err = (dir_ / "err").string();

    pid_ = fork();
    if (pid_ == 0) {
        // Lasts through the exec, and fires when the thread that called fork() ends, not only the
        // whole process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || out_fd < 0 || err_fd < 0 || chdir(work_dir_.c_str()) != 0) {
            _exit(126);
        }
        dup2(null, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execvpe(path.c_str(), argv.data(), env.data());
        // Reached only if the exec failed; the caller sees it as exit status 127 from wait(), not
        // as an exception.
        _exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error{"cannot start " + path};
    }
}

Program::~Program()
{
    // Once an ending is known the child has been reaped and its pid may belong to another process,
    // so it must not be signalled.
    if (!ending_) {
        end_child(pid_);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::optional<Ending> Program::wait(Clock::duration timeout)
{
    // A child can be reaped only once, so its ending is kept for later calls. After a timeout
    // nothing is kept, and the next call waits afresh.
    if (!ending_) {
        ending_ = wait_child(pid_, timeout);
    }
    return ending_;
}

std::string Program::out() const { return read_whole(dir_ / "out"); }

std::string Program::err() const { return read_whole(dir_ / "err"); }

}  // namespace harness
