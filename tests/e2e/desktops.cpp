// What the desktop tests do on their screens; see desktops.hpp.
#include "tests/e2e/desktops.hpp"

#include <X11/Xlib.h>

namespace e2e {

std::optional<std::pair<int, int>> position_on_screen(harness::Display* display, harness::XWindow window)
{
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // Translates the window's own origin into the root window's coordinates. A window's stored
    // position is relative to its parent, which is a frame once a window manager has reparented
    // it.
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
        return std::nullopt;
    }
    return std::pair{x, y};
}

}  // namespace e2e
