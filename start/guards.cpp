// What the program guards against at its start; see guards.hpp.
#include "start/guards.hpp"

#include "start/last_words.hpp"

#include <X11/Xlib.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace start {

namespace {

int on_x_error(Display* display, XErrorEvent* error)
{
    std::array<char, 160> text{};
    XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    last_words(std::string{gone ? "the window was destroyed by another program" : "the X server refused a request"} +
               " (the X server's error: " + text.data() + ", to request " +
               std::to_string(static_cast<int>(error->request_code)) + ")");
}

}  // namespace

// open() takes the lowest free descriptor, which is the closed one.
void keep_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            static_cast<void>(open("/dev/null", O_RDWR));
        }
    }
}

void outlive_the_log_reader() { static_cast<void>(std::signal(SIGPIPE, SIG_IGN)); }

void end_on_x_errors() { static_cast<void>(XSetErrorHandler(on_x_error)); }

}  // namespace start
