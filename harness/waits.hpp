// Waiting on an X server: for a condition, a window, a window manager.
//   const auto window = wait_for_window(display.connection(), "Hello, raylib", seconds{30}, &program);
//   wait_until(display.connection(), seconds{5}, [&] { return window->is_focused(); });
#pragma once

#include "harness/client_window.hpp"
#include "harness/connection.hpp"
#include "harness/process/child_process.hpp"
#include "harness/process/program.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

// Waits until `ready` holds, checking it again whenever the X server sends an event
// (and at least every 50 ms, for changes that send none to this client); false on time-out.
// Leaves the events of PresentedFrames queued for it.
bool wait_until(Display* display, Clock::duration timeout, const std::function<bool()>& ready);

// Waits for a viewable top-level window with this title; gives up at once when the
// `program` that should show it has ended.
std::optional<ClientWindow> wait_for_window(Display* display, std::string_view title, Clock::duration timeout,
                                            Program* program = nullptr);

// Waits for a window manager to run on the display: its name (_NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window), or nothing on time-out.
std::optional<std::string> wait_for_window_manager(Display* display, Clock::duration timeout);

}  // namespace harness
