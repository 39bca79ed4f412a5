// A second monitor through RandR; see monitors.hpp.
#include "harness/monitors.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>

namespace harness {
namespace {

// These deleters hand each RandR reply back through its own free function, so the continue, break
// and throw paths below need no cleanup of their own.
struct FreeResources {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct FreeOutput {
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct FreeCrtc {
    void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};
using Resources = std::unique_ptr<XRRScreenResources, FreeResources>;
using OutputInfo = std::unique_ptr<XRROutputInfo, FreeOutput>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, FreeCrtc>;

}  // namespace

Area add_primary_monitor_on_the_right(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base) == 0) {
        throw std::runtime_error{"this X server has no RandR, so no second monitor"};
    }
    const ::Window root = DefaultRootWindow(display);
    // Reads the configuration the server already holds, without making it probe its outputs again.
    const Resources resources{XRRGetScreenResourcesCurrent(display, root)};
    if (!resources) {
        throw std::runtime_error{"cannot read this X server's outputs (RandR)"};
    }
    const std::span outputs{resources->outputs, static_cast<std::size_t>(resources->noutput)};

    // The first monitor: the first output that shows a mode.
    RRMode mode = None;
    Area first;
    for (const RROutput output : outputs) {
        const OutputInfo info{XRRGetOutputInfo(display, resources.get(), output)};
        if (info && info->crtc != None) {
            const CrtcInfo crtc{XRRGetCrtcInfo(display, resources.get(), info->crtc)};
            if (crtc && crtc->mode != None) {
                mode = crtc->mode;
                // Position and size are taken from the controller, as it places the mode on the
                // screen.
                first = {crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
                break;
            }
        }
    }
    // The second: an output that shows none, and a controller no output uses that it can take.
    RROutput second = None;
    RRCrtc controller = None;
    for (const RROutput output : outputs) {
        const OutputInfo info{XRRGetOutputInfo(display, resources.get(), output)};
        // With no first monitor there is no mode to copy, so each output is skipped and the search
        // ends in the throw below.
        if (!info || info->crtc != None || mode == None) {
            continue;
        }
        // An output can be driven only by the controllers in its own list, so the idle one is
        // looked for there and not among all of the server's.
        for (const RRCrtc candidate : std::span{info->crtcs, static_cast<std::size_t>(info->ncrtc)}) {
            const CrtcInfo crtc{XRRGetCrtcInfo(display, resources.get(), candidate)};
            if (crtc && crtc->noutput == 0) {
                second = output;
                controller = candidate;
                break;
            }
        }
        // The break above leaves only the inner loop; this one keeps the first usable pair from
        // being replaced by a later output's.
        if (second != None) {
            break;
        }
    }
    if (second == None) {
        throw std::runtime_error{"this X server has no unused output for a second monitor (Xorg's dummy driver has)"};
    }

    // A first monitor of 1024 by 768 at (0, 0) gives a second at (1024, 0) of the same size, and a
    // screen 2048 wide and at least 768 high.
    const Area right{first.x + first.width, first.y, first.width, first.height};
    const int screen = DefaultScreen(display);
    const int width = right.x + right.width;
    const int height = std::max(DisplayHeight(display, screen), right.y + right.height);
    // The server accepts a mode on an output only if it is in that output's list, so it is added
    // before the controller is set.
    XRRAddOutputMode(display, second, mode);
    // The screen grows first because a controller's area must lie within it. The millimetres grow
    // in proportion to the pixels, which keeps the reported resolution about the same: twice the
    // width in pixels is twice the width in millimetres.
    XRRSetScreenSize(display, root, width, height,
                     DisplayWidthMM(display, screen) * width / DisplayWidth(display, screen),
                     DisplayHeightMM(display, screen) * height / DisplayHeight(display, screen));
    RROutput shown = second;
    // The request takes an array of outputs; `shown` serves as an array of one.
    if (XRRSetCrtcConfig(display, resources.get(), controller, CurrentTime, right.x, right.y, mode, RR_Rotate_0, &shown,
                         1) != RRSetConfigSuccess) {
        throw std::runtime_error{"the X server did not show a mode on a second output"};
    }
    XRRSetOutputPrimary(display, root, second);
    // The driver counts the output as connected from now on, but says so only once asked
    // to look again: as a monitor is plugged in.
    XRRFreeScreenResources(XRRGetScreenResources(display, root));
    // The round trip makes sure the server has handled the new layout before the caller opens a
    // window on it.
    XSync(display, False);
    return right;
}

}  // namespace harness
