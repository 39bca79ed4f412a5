// A server held while a window waits to be mapped; see server_grab.hpp.
#include "harness/server_grab.hpp"

#include "harness/process/program.hpp"
#include "harness/x_properties.hpp"

#include <X11/Xlib.h>

using std::chrono::milliseconds;

namespace harness {

// Acts as a minimal window manager: redirecting the root's map requests turns another client's
// attempt to map a window into an event here. The wait grabs the server on the first such event,
// and the release maps that window and ungrabs. A nonzero requested_ marks the server as held
// between the two.
ServerGrabOnMap::ServerGrabOnMap(Display* display) : display_{display}
{
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
}

ServerGrabOnMap::~ServerGrabOnMap()
{
    release();
    XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
    XSync(display_, False);
}

bool ServerGrabOnMap::wait_for_request(Clock::duration timeout, Program* program)
{
    // Read here: the harness's waits take every event for themselves.
    for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == MapRequest) {
                requested_ = event.xmaprequest.window;
                XGrabServer(display_);
                // The round trip ensures the server has handled the grab before the caller is
                // told.
                XSync(display_, False);
                return true;
            }
        }
        if (program != nullptr && program->ended()) {
            return false;
        }
        // Short waits let the program's end be noticed.
        wait_for_input(display_, milliseconds{50});
    }
    return false;
}

void ServerGrabOnMap::release()
{
    // Makes the destructor's call harmless after an explicit release.
    if (requested_ == 0) {
        return;
    }
    XMapWindow(display_, requested_);
    XUngrabServer(display_);
    XSync(display_, False);
    requested_ = 0;
}

}  // namespace harness
