// The directories removed on a signal; see removed_on_signal.hpp.
#include "removed_on_signal.hpp"

#include <array>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

namespace harness {
namespace {

namespace fs = std::filesystem;

// Fixed slots: the handler may only touch plain memory.
struct LiveDirectory {
    std::array<char, 256> dir{};
    std::array<char, 256> work{};
    std::array<char, 256> out{};
    std::array<char, 256> err{};
    // Set only once all four paths are complete, so a signal that comes while a slot is being
    // filled finds it still free.
    volatile std::sig_atomic_t used = 0;
};
std::array<LiveDirectory, 16> live_directories;

void remove_live_directories(int signal)
{
    remove_temporary_directories();
    // With the default action back, raising the signal again ends the process by that signal,
    // which is what its parent then sees.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// False when the text and its closing NUL do not fit, so 255 bytes is the longest path; one cut
// short would name something else.
bool copy_path(std::array<char, 256>& to, const fs::path& path)
{
    const std::string text = path.string();
    if (text.size() >= to.size()) {
        return false;
    }
    std::memcpy(to.data(), text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int remove_on_signal(const fs::path& dir)
{
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction old = {};
            // A signal that is ignored, as SIGHUP is under nohup, stays ignored.
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
                std::signal(signal, remove_live_directories);
            }
        }
        return true;
    }();
    static_cast<void>(installed);
    for (std::size_t i = 0; i < live_directories.size(); ++i) {
        LiveDirectory& live = live_directories.at(i);
        // A slot counts as taken only if every copy fits; a path that is too long fails in each
        // free slot and ends in -1.
        if (live.used == 0 && copy_path(live.dir, dir) && copy_path(live.work, dir / "work") &&
            copy_path(live.out, dir / "out") && copy_path(live.err, dir / "err")) {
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
    for (LiveDirectory& live : live_directories) {
        if (live.used != 0) {
            // rmdir takes only empty directories, so the files and "work" go before the directory
            // that holds them.
            unlink(live.out.data());
            unlink(live.err.data());
            rmdir(live.work.data());  // fails, and stays, if the program wrote a file there
            rmdir(live.dir.data());
            live.used = 0;
        }
    }
}

}  // namespace harness
