// The directories removed on a signal; see removed_on_signal.hpp.
#include "harness/process/removed_on_signal.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

namespace fs = std::filesystem;

// Fixed slots: the handler may only touch plain memory.
struct LiveDirectory {
    std::array<char, 256> dir{};
    pid_t owner = 0;  // a child forked since (a death test's) leaves it to its maker
    volatile std::sig_atomic_t used = 0;
};
std::array<LiveDirectory, 32> live_directories;

void remove_live_directories(int signal)
{
    remove_temporary_directories();
    // With the default action back, raising the signal again ends the process by that signal,
    // which is what its parent then sees.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int remove_on_signal(const fs::path& dir)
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
    const std::string text = dir.string();
    for (std::size_t i = 0; i < live_directories.size(); ++i) {
        LiveDirectory& live = live_directories.at(i);
        if (live.used == 0 && text.size() < live.dir.size()) {
            std::memcpy(live.dir.data(), text.c_str(), text.size() + 1);
            live.owner = getpid();
            live.used = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void forget_on_signal(int slot)
{
    if (slot >= 0) {
        live_directories.at(static_cast<std::size_t>(slot)).used = 0;
    }
}

void remove_temporary_directories()
{
    // rm, in a child made with _Fork (safe in a handler, as fork is not): what a window
    // manager or an X server wrote there is a tree of any shape.
    std::array<char*, live_directories.size() + 4> argv{};
    std::size_t n = 0;
    std::array<char, 3> rm{"rm"};
    std::array<char, 4> force{"-rf"};
    std::array<char, 3> end_of_options{"--"};
    argv.at(n++) = rm.data();
    argv.at(n++) = force.data();
    argv.at(n++) = end_of_options.data();
    const pid_t self = getpid();
    for (LiveDirectory& live : live_directories) {
        if (live.used != 0 && live.owner == self) {
            argv.at(n++) = live.dir.data();
            live.used = 0;
        }
    }
    if (n == 3) {
        return;
    }
    const pid_t child = _Fork();
    if (child == 0) {
        std::array<char*, 1> no_environment{};
        execve("/bin/rm", argv.data(), no_environment.data());
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace harness
