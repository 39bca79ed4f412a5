// The harness's own connections to X servers; see connection.hpp.
#include "harness/connection.hpp"

#include "harness/process/removed_on_signal.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace harness {

namespace {

// An X error (a window that went away, a grab of an unmapped window) must not end the
// test process, as Xlib's default handler would.
int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// A connection that broke (the X server died) ends this process, as Xlib insists; the
// programs' temporary directories go first, and the output written so far is kept.
int connection_lost(Display* display)
{
    remove_temporary_directories();
    std::fflush(stdout);
    std::fprintf(stderr, "error: the X server %s went away\n", DisplayString(display));
    _exit(1);
}

}  // namespace

Display* connect(const std::string& name)
{
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(connection_lost);
    Display* display = XOpenDisplay(name.c_str());
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr) {
        throw std::runtime_error{"cannot connect to the X server " + name};
    }
    if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
        XCloseDisplay(display);
        throw std::runtime_error{"the X server " + name + " has no XTest extension"};
    }
    return display;
}

}  // namespace harness
