// Waiting for files another process writes; see file_wait.hpp.
#include "harness/process/file_wait.hpp"

#include "harness/process/descriptor.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace harness {

// Checks the caller's condition in a loop, sleeping in poll() between checks until the directory
// changes, the process ends or the time is up. The directory watch and the process descriptor are
// opened before the first check and closed on every return.
bool wait_for_files(const std::filesystem::path& dir, Clock::duration timeout, const std::function<bool()>& ready,
                    pid_t pid)
{
    const auto deadline = Clock::now() + timeout;
    const Descriptor changes{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    const bool watched =
        changes.get() >= 0 && inotify_add_watch(changes.get(), dir.c_str(),
                                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE) >= 0;
    const Descriptor process{process_descriptor(pid)};
    for (;;) {
        // After the watch is set: a change made before it is seen here.
        if (ready()) {
            return true;
        }
        // Rounded up, so with 0.4 ms left it still polls for 1 ms instead of timing out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // poll() skips an entry whose descriptor is negative, so a missing watch or process needs
        // no case of its own.
        std::array<pollfd, 2> fds{pollfd{.fd = watched ? changes.get() : -1, .events = POLLIN, .revents = 0},
                                  pollfd{.fd = process.get(), .events = POLLIN, .revents = 0}};
        const auto limit = watched ? left.count() : std::min<long>(left.count(), 10);
        poll(fds.data(), fds.size(), static_cast<int>(limit));
        if ((fds[1].revents & POLLIN) != 0) {
            return ready();  // the process ended: nothing more will come
        }
        // The events are read only to empty the queue, as ready() looks for itself; left unread,
        // they would make the next poll() return at once.
        std::array<char, 4096> events{};
        while (watched && read(changes.get(), events.data(), events.size()) > 0) {
        }
    }
}

}  // namespace harness
