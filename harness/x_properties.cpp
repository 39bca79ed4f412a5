// Xlib's properties, trees and messages for the harness; see x_properties.hpp.
#include "harness/x_properties.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <poll.h>

namespace harness {

// Wraps the Xlib calls that the harness shares, copying what Xlib allocates into standard
// containers and freeing it, so callers own plain values. The text and window-id readers both go
// through read_property, which yields nothing unless type and format match. Sending a message ends
// in a round trip, and waiting polls the connection's socket.
Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::optional<std::vector<unsigned char>> read_property(Display* display, ::Window window, Atom property, Atom type,
                                                        int format)
{
    Atom actual = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned char>> value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &actual_format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (actual == type && actual_format == format) {
            // Xlib hands over 32-bit items as longs, so where a long has 8 bytes, three items take
            // 24.
            const std::size_t item = format == 8 ? 1 : sizeof(long);
            value.emplace(data, data + (count * item));
        }
        XFree(data);
    }
    return value;
}

std::string text_property(Display* display, ::Window window, Atom property, Atom type)
{
    const auto text = read_property(display, window, property, type, 8);
    // A missing property and an empty one both give an empty string.
    return text ? std::string{text->begin(), text->end()} : std::string{};
}

void send_message(Display* display, ::Window to, ::Window about, const char* type, long mask,
                  std::initializer_list<long> items)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(display, type);
    event.xclient.format = 32;
    // The event holds five longs: further items are dropped, and missing ones stay zero from the
    // initialisation.
    std::copy_n(items.begin(), std::min(items.size(), std::size(event.xclient.data.l)),
                std::begin(event.xclient.data.l));
    XSendEvent(display, to, False, mask, &event);
    XSync(display, False);
}

std::optional<::Window> window_property(Display* display, ::Window window, const char* name)
{
    const auto items = read_property(display, window, atom(display, name), XA_WINDOW, 32);
    // Exactly one item is accepted, so an empty property or a list of windows gives nothing.
    if (!items || items->size() != sizeof(long)) {
        return std::nullopt;
    }
    long id = 0;
    std::memcpy(&id, items->data(), sizeof id);
    return static_cast<::Window>(id);
}

std::optional<TreeNode> query_tree(Display* display, ::Window window)
{
    TreeNode node;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &node.root, &node.parent, &children, &count) == 0) {
        return std::nullopt;
    }
    // Xlib leaves this null for a window without children.
    if (children != nullptr) {
        node.children.assign(children, children + count);
        XFree(children);
    }
    return node;
}

int damage_event_base(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    // In wait_until, -1 plus XDamageNotify, which is 0, matches no event's type, so without the
    // extension no event is held back.
    return XDamageQueryExtension(display, &event_base, &error_base) != 0 ? event_base : -1;
}

void wait_for_input(Display* display, Clock::duration timeout)
{
    // A negative timeout would make poll wait without end.
    if (timeout <= Clock::duration::zero()) {
        return;
    }
    pollfd fd{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    // Rounded up, so that 0.4 ms waits 1 ms; rounding down to 0 would make a caller's loop spin.
    // Poll sees only the socket, not events Xlib has already queued, so callers empty the queue
    // first.
    poll(&fd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
}

}  // namespace harness
