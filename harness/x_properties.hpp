// Xlib's reading of properties and trees, and sending of messages, as the harness's
// parts share them. Only the harness's own sources and the desktops' (desktops/) include this.
//   const auto said = read_property(display, window, atom(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL, 32);
//   const auto node = query_tree(display, window);  // its root, parent and children
#pragma once

#include "harness/process/child_process.hpp"

#include <X11/Xlib.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace harness {

Atom atom(Display* display, const char* name);

// A property's value when it has this type and format (8 or 32), read whole: its items
// as Xlib hands them over (32-bit items as longs); nothing when it has not.
std::optional<std::vector<unsigned char>> read_property(Display* display, ::Window window, Atom property, Atom type,
                                                        int format);
std::string text_property(Display* display, ::Window window, Atom property, Atom type);
// A client message of 32-bit items about `about`, sent to `to` for those who listen with `mask`.
void send_message(Display* display, ::Window to, ::Window about, const char* type, long mask,
                  std::initializer_list<long> items);
// A property holding one window id, such as _NET_ACTIVE_WINDOW.
std::optional<::Window> window_property(Display* display, ::Window window, const char* name);

// A window's place in the tree: its root, its parent and its children, bottom first.
struct TreeNode {
    ::Window root = 0;
    ::Window parent = 0;
    std::vector<::Window> children;
};
std::optional<TreeNode> query_tree(Display* display, ::Window window);

// The Damage extension's first event number, or -1 when the server has none.
int damage_event_base(Display* display);
// Waits up to `timeout` for the X server to send this client something.
void wait_for_input(Display* display, Clock::duration timeout);

}  // namespace harness
