// The display asked before the library connects whether it lets the program in, and, for a
// window that could not be opened, why, in one line for the user, from what the process and
// the display itself say (the descriptors and memory left, the server's refusal, its
// screens, GLX).
//   if (!diagnosis::display_lets_in()) { /* the library is not started */ }
//   InitWindow(...);
//   if (IsWindowReady()) { diagnosis::release_display(); }
//   std::fputs(diagnosis::window_failure().c_str(), stderr);
#pragma once

#include <string>

namespace diagnosis {

// Connects to the display DISPLAY names, quietly: libxcb writes a refusing server's reason
// to standard error itself, and here it is kept instead, for window_failure() to say. The
// connection is held until release_display(), once the window is open: a server that
// resets when its last client leaves must not reset between the two. True where the server
// let the program in, and where no display is named (there is nothing to ask, and the
// library fails without a word).
bool display_lets_in();

// Closes the connection display_lets_in() made.
void release_display();

// Once the window could not be opened: why.
std::string window_failure();

}  // namespace diagnosis
