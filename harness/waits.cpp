// Waiting on an X server; see waits.hpp.
#include "harness/waits.hpp"

#include "harness/x_properties.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <vector>

using std::chrono::milliseconds;

namespace harness {

namespace {

// Whether a window below `parent` has this title, mapped or not.
bool titled_below(Display* display, ::Window parent, std::string_view title)
{
    const auto node = query_tree(display, parent);
    if (!node) {
        return false;
    }
    return std::ranges::any_of(node->children, [&](::Window child) {
        const ClientWindow candidate{display, child};
        return candidate.net_wm_name() == title || candidate.wm_name() == title || titled_below(display, child, title);
    });
}

// Looks for the window below `parent`; asks for the events of each window it looks at
// (`watched`), so that a change after the look is heard of.
std::optional<::Window> find_titled(Display* display, ::Window parent, std::string_view title,
                                    std::vector<::Window>& watched)
{
    const auto node = query_tree(display, parent);
    if (!node) {
        return std::nullopt;
    }
    for (const ::Window child : node->children) {
        if (std::ranges::find(watched, child) == watched.end()) {
            XSelectInput(display, child, StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
            watched.push_back(child);
        }
        // Inside first: a window manager's frame may carry its client's title too (mutter 48's),
        // and is never the one, even while the client in it is not yet shown.
        if (auto found = find_titled(display, child, title, watched)) {
            return found;
        }
        const ClientWindow candidate{display, child};
        XWindowAttributes attributes{};
        if ((candidate.net_wm_name() == title || candidate.wm_name() == title) &&
            XGetWindowAttributes(display, child, &attributes) != 0 && attributes.map_state == IsViewable &&
            !titled_below(display, child, title)) {
            return child;
        }
    }
    return std::nullopt;
}

// Events for wait_until: all but Damage reports, which PresentedFrames counts.
// NOLINTNEXTLINE(readability-non-const-parameter): the signature XCheckIfEvent takes
Bool is_not_damage(Display* /*display*/, XEvent* event, XPointer damage_event)
{
    return event->type != *reinterpret_cast<const int*>(damage_event) ? True : False;
}

}  // namespace

bool wait_until(Display* display, Clock::duration timeout, const std::function<bool()>& ready)
{
    const auto deadline = Clock::now() + timeout;
    // New windows, and property changes on the root (_NET_ACTIVE_WINDOW, _NET_SUPPORTING_WM_CHECK).
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
    int damage_event = damage_event_base(display) + XDamageNotify;
    const auto take = [&] {
        XEvent event{};
        return XCheckIfEvent(display, &event, is_not_damage, reinterpret_cast<XPointer>(&damage_event)) != False;
    };
    bool done = false;
    for (;;) {
        while (take()) {
        }
        if (ready()) {
            done = true;
            break;
        }
        if (take()) {
            continue;  // it came while `ready` asked the server: look again at once
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            break;
        }
        wait_for_input(display, std::min<Clock::duration>(left, milliseconds{50}));
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return done;
}

std::optional<std::string> wait_for_window_manager(Display* display, Clock::duration timeout)
{
    std::optional<std::string> name;
    wait_until(display, timeout, [&] {
        if (const auto check = window_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK")) {
            name = ClientWindow{display, *check}.net_wm_name();
        }
        return name && !name->empty();
    });
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<ClientWindow> wait_for_window(Display* display, std::string_view title, Clock::duration timeout,
                                            Program* program)
{
    std::optional<::Window> found;
    std::vector<::Window> watched;
    wait_until(display, timeout, [&] {
        found = find_titled(display, DefaultRootWindow(display), title, watched);
        return found || (program != nullptr && program->ended());
    });
    for (const ::Window window : watched) {
        XSelectInput(display, window, NoEventMask);
    }
    if (!found) {
        return std::nullopt;
    }
    return ClientWindow{display, *found};
}

}  // namespace harness
