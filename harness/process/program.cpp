// Runs a program as a child process; see program.hpp.
#include "program.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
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

// Writes a message in the child after fork(), where only plain system calls are safe.
void child_say(std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        const ssize_t ignored = write(STDERR_FILENO, part, std::strlen(part));
        static_cast<void>(ignored);
    }
}

// The temporary directories of the programs now running, removed also when this process
// is stopped by SIGINT, SIGTERM, SIGHUP (its terminal closed) or SIGQUIT. Fixed slots:
// the handler may only touch plain memory.
struct LiveDirectory {
    std::array<char, 256> dir{};
    std::array<char, 256> work{};
    std::array<char, 256> out{};
    std::array<char, 256> err{};
    volatile std::sig_atomic_t used = 0;
};
std::array<LiveDirectory, 16> live_directories;

void remove_live_directories(int signal)
{
    remove_temporary_directories();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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

bool copy_path(std::array<char, 256>& to, const fs::path& path)
{
    const std::string text = path.string();
    if (text.size() >= to.size()) {
        return false;
    }
    std::memcpy(to.data(), text.c_str(), text.size() + 1);
    return true;
}

// The slot of `dir`, or -1 when none is free; the handlers are installed on first use,
// unless someone else handles those signals already.
int register_directory(const fs::path& dir)
{
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction old = {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
                std::signal(signal, remove_live_directories);
            }
        }
        return true;
    }();
    static_cast<void>(installed);
    for (std::size_t i = 0; i < live_directories.size(); ++i) {
        LiveDirectory& live = live_directories.at(i);
        if (live.used == 0 && copy_path(live.dir, dir) && copy_path(live.work, dir / "work") &&
            copy_path(live.out, dir / "out") && copy_path(live.err, dir / "err")) {
            live.used = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

void remove_temporary_directories()
{
    for (LiveDirectory& live : live_directories) {
        if (live.used != 0) {
            unlink(live.out.data());
            unlink(live.err.data());
            rmdir(live.work.data());  // fails, and stays, if the program wrote a file there
            rmdir(live.dir.data());
            live.used = 0;
        }
    }
}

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

std::string read_whole(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
}

fs::path temporary_root()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == '\0') {
        return "/tmp";
    }
    std::error_code error;
    if (!fs::is_directory(tmpdir, error)) {
        const std::string why = error ? error.message() : "not a directory";
        throw std::runtime_error{"TMPDIR is \"" + std::string{tmpdir} + "\", which cannot hold temporary files (" +
                                 why + "); set TMPDIR to a writable directory, or unset it"};
    }
    return tmpdir;
}

fs::path make_temporary_directory(const std::string& name, const std::optional<User>& user)
{
    const fs::path root = temporary_root();
    std::string pattern = (root / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::string what = "cannot make a temporary directory in " + root.string() + " (" + std::strerror(errno) + ")";
        if (std::getenv("TMPDIR") != nullptr) {
            what += "; set TMPDIR to a writable directory, or unset it";
        }
        throw std::runtime_error{what};
    }
    if (user && chown(pattern.c_str(), user->uid, user->gid) != 0) {
        fs::remove(pattern);
        throw std::runtime_error{"cannot give " + pattern + " to user " + std::to_string(user->uid)};
    }
    return pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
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
    if (dup2(options.stderr_fd >= 0 ? options.stderr_fd : null, STDERR_FILENO) < 0) {
        child_say(
            {"cannot start ", argv.front(), ": cannot set up its standard error: ", strerrordesc_np(errno), "\n"});
        _exit(126);
    }
    reset_signals();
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
    if (dup2(null, STDIN_FILENO) < 0 || dup2(options.stdout_fd >= 0 ? options.stdout_fd : null, STDOUT_FILENO) < 0) {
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

std::optional<ExitStatus> wait_child(pid_t pid, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) {
                return ExitStatus{.exited = true, .code = WEXITSTATUS(status)};
            }
            return ExitStatus{.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        }
        if (done < 0 && errno != EINTR) {
            return ExitStatus{};
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds{2});
    }
}

void end_child(pid_t pid)
{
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
                 const std::vector<std::string>& wrapper, const std::vector<std::string>& arguments,
                 const std::optional<User>& user, const std::vector<int>& closed)
{
    dir_ = make_temporary_directory("hello-raylib-run", user);
    slot_ = register_directory(dir_);
    work_dir_ = dir_ / "work";
    fs::create_directory(work_dir_);
    if (user && chown(work_dir_.c_str(), user->uid, user->gid) != 0) {
        remove_directory();
        throw std::runtime_error{"cannot give " + dir_.string() + " to user " + std::to_string(user->uid)};
    }

    ChildOptions options;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            options.environment.emplace_back(*e);
        }
    }
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(options.environment, [&](const std::string& s) { return s.starts_with(name + "="); });
        if (entry.find('=') != std::string::npos) {
            options.environment.push_back(entry);
        }
    }
    // A path made absolute, as the child runs in a directory of its own; a bare name is
    // looked up on PATH.
    options.argv = wrapper;
    options.argv.push_back(executable.has_parent_path() ? fs::absolute(executable).string() : executable.string());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.work_dir = work_dir_;
    options.user = user;
    options.closed = closed;
    const int out_fd = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    options.stdout_fd = out_fd;
    options.stderr_fd = err_fd;
    try {
        if (out_fd < 0 || err_fd < 0) {
            throw std::runtime_error{"cannot make the output files in " + dir_.string()};
        }
        pid_ = start_child(options);
    } catch (...) {
        close(out_fd);
        close(err_fd);
        remove_directory();
        throw;
    }
    close(out_fd);
    close(err_fd);
}

Program::~Program()
{
    if (!ending_) {
        end_child(pid_);
    }
    remove_directory();
}

void Program::remove_directory()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    if (slot_ >= 0) {
        live_directories.at(static_cast<std::size_t>(slot_)).used = 0;
    }
}

std::optional<ExitStatus> Program::wait(Clock::duration timeout)
{
    if (!ending_) {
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

}  // namespace harness
