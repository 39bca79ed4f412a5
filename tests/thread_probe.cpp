// Ends while another of its threads is blocked, as the program does when its window
// closes: a tool that cannot end such a process (valgrind under user-mode emulation) hangs
// here, and the runs that use it are skipped rather than left hanging.
#include <thread>
#include <unistd.h>

int main()
{
    std::thread{[] { pause(); }}.detach();
    return 0;
}
