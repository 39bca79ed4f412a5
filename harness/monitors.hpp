// The monitors of an X server (RandR's), and a second one given to Xorg's dummy driver,
// whose outputs are monitors that count as connected once they show a mode: for tests of
// which monitor a window opens on.
//
//   VirtualDisplay display{1024, 768, {}, 24, XServer::xorg};
//   const Area right = add_primary_monitor_on_the_right(display.connection());
#pragma once

#include "harness/connection.hpp"

namespace harness {

// A part of the screen: where a monitor shows it, or a work area (window_manager.hpp).
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Shows the first monitor's mode on a second output of the server, right of the first,
// the screen widened to hold both, and makes it RandR's primary monitor; gives where it
// is. Throws std::runtime_error when the server has no RandR or no unused output with a
// free controller (Xvfb has one output; Xorg's dummy driver has sixteen).
Area add_primary_monitor_on_the_right(Display* display);

}  // namespace harness
