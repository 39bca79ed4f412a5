// The desktops users run the program on (desktops/: X11 window managers and a compositor
// on an Xvfb, and sway with its Xwayland), and what the desktop tests do on their screens.
#pragma once

#include "desktops/compositor.hpp"
#include "desktops/sway.hpp"
#include "desktops/window_manager.hpp"
#include "harness/harness.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using harness::click;
using harness::Compositor;
using harness::Sway;
using harness::TreeWindow;

// A window's top-left corner on the screen, or nothing when it is gone.
std::optional<std::pair<int, int>> position_on_screen(harness::Display* display, harness::XWindow window);

}  // namespace e2e
