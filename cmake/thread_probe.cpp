// Ends while another of its threads is blocked, as the program does when its window
// closes: a tool that cannot end such a process (valgrind under user-mode emulation) hangs
// here, and the runs that use it are skipped rather than left hanging.
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

int main()
{
    std::atomic<bool> started{false};
    std::thread{[&started] {
        started = true;
        pause();
    }}.detach();
    // Ending before the thread blocks would prove nothing: wait until it runs, then give it
    // time to reach pause().
    while (!started) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{200});
    return 0;
}
