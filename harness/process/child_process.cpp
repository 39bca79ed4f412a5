// Starting child processes and waiting for them; see child_process.hpp.
#include "harness/process/child_process.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace harness {
namespace {

namespace fs = std::filesystem;

// Writes a message in the child after fork(), where only plain system calls are safe.
void child_say(std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        const ssize_t ignored = write(STDERR_FILENO, part, std::strlen(part));
        static_cast<void>(ignored);
    }
}

// The words as exec wants them: char*, which only the non-const data() gives.
std::vector<char*> c_strings(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    // cppcheck-suppress constVariableReference
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child after fork(): signals as a program started afresh has them, none ignored
// (a shell's background job ignores SIGINT and SIGQUIT), none blocked, and none handled by
// this process's handlers.
void reset_signals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        std::signal(signal, SIG_DFL);  // refused, harmlessly, for SIGKILL, SIGSTOP and the C library's own
    }
    sigset_t none{};
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A descriptor the caller gave (0 or more), or `otherwise`.
int given_or(int fd, int otherwise) { return fd >= 0 ? fd : otherwise; }

}  // namespace

bool on_path(std::string_view command)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto end = rest.find(':');
        if (access((fs::path{rest.substr(0, end)} / command).c_str(), X_OK) == 0) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return false;
}

std::string describe(const ExitStatus& ending)
{
    if (ending.exited) {
        return "exited with status " + std::to_string(ending.code);
    }
    std::string text = "killed by signal " + std::to_string(ending.signal);
    if (const char* name = sigabbrev_np(ending.signal)) {
        text += std::string{" ("} + name + ")";
    }
    return text;
}

std::vector<std::string> split_words(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (in_word) {
                words.push_back(word);
                word.clear();
                in_word = false;
            }
            continue;
        }
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        word += line[i];
        in_word = true;
    }
    if (in_word) {
        words.push_back(word);
    }
    return words;
}

pid_t start_child(const ChildOptions& options)
{
    if (options.argv.empty()) {
        throw std::invalid_argument{"start_child: no command"};
    }
    // Everything is prepared before fork(): the child only makes system calls.
    std::vector<std::string> argv_words = options.argv;
    std::vector<std::string> env_words = options.environment;
    const std::vector<char*> argv = c_strings(argv_words);
    const std::vector<char*> env = c_strings(env_words);
    const std::string work_dir = options.work_dir.string();
    const long open_max = sysconf(_SC_OPEN_MAX);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0) {
        if (pid < 0) {
            throw std::runtime_error{"cannot start " + options.argv.front() + ": " + std::strerror(errno)};
        }
        return pid;
    }
    // The child. Its standard error first, so that whatever fails after says why there.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        child_say({"cannot start ", argv.front(), ": cannot open /dev/null: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    if (dup2(given_or(options.stderr_fd, null), STDERR_FILENO) < 0) {
        child_say(
            {"cannot start ", argv.front(), ": cannot set up its standard error: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    reset_signals();
    // A process group of its own, so that ending it ends whatever it started too.
    setpgid(0, 0);
    // Another user next: changing the ids clears the death signal.
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setresgid(options.user->gid, options.user->gid, options.user->gid) != 0 ||
         setresuid(options.user->uid, options.user->uid, options.user->uid) != 0)) {
        child_say({"cannot run ", argv.front(), " as another user: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    // Die with the parent, and at once if it is already gone.
    prctl(PR_SET_PDEATHSIG, options.death_signal);
    if (getppid() != parent) {
        child_say({"not starting ", argv.front(), ": the process that started it has ended\n"});
        _exit(126);
    }
    if (dup2(given_or(options.stdin_fd, null), STDIN_FILENO) < 0 ||
        dup2(given_or(options.stdout_fd, null), STDOUT_FILENO) < 0) {
        child_say({"cannot start ", argv.front(),
                   ": cannot set up its standard input or output: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    if (options.keep_fd >= 0 && (dup2(options.keep_fd, 3) < 0 || (options.keep_fd == 3 && fcntl(3, F_SETFD, 0) < 0))) {
        child_say({"cannot start ", argv.front(), ": cannot hand it descriptor 3: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    // Nothing else of the parent's: an orphan must not hold a caller's pipe open.
    const unsigned first_closed = options.keep_fd >= 0 ? 4 : 3;
    if (close_range(first_closed, ~0U, 0) != 0) {
        for (long fd = first_closed; fd < std::min(open_max, 65536L); ++fd) {
            close(static_cast<int>(fd));
        }
    }
    if (!work_dir.empty() && chdir(work_dir.c_str()) != 0) {
        child_say(
            {"cannot start ", argv.front(), ": cannot enter ", work_dir.c_str(), ": ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    for (const int fd : options.closed) {
        close(fd);
    }
    execvpe(argv.front(), argv.data(), env.data());
    child_say({"cannot run ", argv.front(), ": ", strerrordesc_np(errno), "\n"});
    _exit(127);
}

int process_descriptor(pid_t pid)
{
    // glibc's wrapper is newer than Debian 12's C++ headers can link to.
    return pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
}

std::optional<ExitStatus> wait_child(pid_t pid, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Readable once it has ended; where the kernel gives none, it is looked for every 2 ms.
    const int ended = process_descriptor(pid);
    std::optional<ExitStatus> ending;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ending = WIFEXITED(status) ? ExitStatus{.exited = true, .code = WEXITSTATUS(status)}
                                       : ExitStatus{.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
            break;
        }
        if (done < 0 && errno != EINTR) {
            ending = ExitStatus{};
            break;
        }
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (ended >= 0) {
            pollfd fd{.fd = ended, .events = POLLIN, .revents = 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, milliseconds{2}));
        }
    }
    if (ended >= 0) {
        close(ended);
    }
    return ending;
}

void end_child(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    // Its whole process group: a helper's own children (a shell's, a window manager's)
    // must not outlive it. The group outlives the child while any of them is left.
    const auto signal_group = [pid](int signal) {
        if (kill(-pid, signal) != 0) {
            kill(pid, signal);
        }
    };
    // Its end is asked for, not awaited as work is: the wait is the same on a slow machine,
    // and what does not end within it is killed.
    signal_group(SIGTERM);
    if (!wait_child(pid, seconds{5})) {
        signal_group(SIGKILL);
        wait_child(pid, seconds{5});
    }
    kill(-pid, SIGKILL);  // what ignored SIGTERM
}

}  // namespace harness
