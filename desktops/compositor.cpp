// xcompmgr on an Xvfb of its own; see compositor.hpp.
#include "desktops/compositor.hpp"

#include "harness/harness.hpp"

#include <X11/Xlib.h>
#include <stdexcept>
#include <vector>

namespace harness {

Compositor::Compositor(int depth, int width, int height) : display_{width, height, {}, depth}
{
    manager_ = std::make_unique<Program>("xcompmgr", ProgramOptions{.display = display_.name()});
    // Ready once it holds the screen's compositing manager selection.
    Display* connection = display_.connection();
    const ::Atom selection = XInternAtom(connection, "_NET_WM_CM_S0", False);
    if (!wait_until(connection, start_limit(), [&] { return XGetSelectionOwner(connection, selection) != None; })) {
        throw std::runtime_error{"xcompmgr did not start on " + display_.name() + ": " + manager_->report()};
    }
}

Compositor::~Compositor() = default;

std::optional<Image> Compositor::screen() const
{
    Display* connection = display_.connection();
    return ClientWindow{connection, DefaultRootWindow(connection)}.grab();
}

}  // namespace harness
