// The harness's own connections to X servers.
//   Display* connection = connect(":3");  // throws where it cannot, or without XTest
//   XCloseDisplay(connection);
#pragma once

#include <string>

// Xlib's connection type, declared here so that Xlib's macros stay out of the tests.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace harness {

using Display = ::_XDisplay;
using XWindow = unsigned long;  // an X window id

// A connection of the harness's own to the X server `name`, on which X errors (a window
// that went away) are ignored rather than ending the process; throws when it cannot
// connect or the server has no XTest.
Display* connect(const std::string& name);

}  // namespace harness
