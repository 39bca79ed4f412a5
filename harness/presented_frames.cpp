// Counting the frames a window presents; see presented_frames.hpp.
#include "harness/presented_frames.hpp"

#include "harness/x_properties.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdexcept>
#include <utility>

namespace harness {

namespace {

// One PresentedFrames' own Damage reports.
struct DamageOf {
    int type;
    XID damage;
};
// NOLINTNEXTLINE(readability-non-const-parameter): the signature XCheckIfEvent takes
Bool is_damage_of(Display* /*display*/, XEvent* event, XPointer of)
{
    const auto* wanted = reinterpret_cast<const DamageOf*>(of);
    return event->type == wanted->type && reinterpret_cast<const XDamageNotifyEvent*>(event)->damage == wanted->damage
               ? True
               : False;
}

}  // namespace

PresentedFrames::PresentedFrames(Display* display, XWindow window)
    : display_{display}, event_base_{damage_event_base(display)}
{
    if (event_base_ < 0) {
        throw std::runtime_error{"the X server has no Damage extension"};
    }
    damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
}

PresentedFrames::~PresentedFrames() { XDamageDestroy(display_, damage_); }

void PresentedFrames::take_events(unsigned long before_request, std::size_t* before)
{
    DamageOf ours{.type = event_base_ + XDamageNotify, .damage = damage_};
    XEvent event{};
    while (XCheckIfEvent(display_, &event, is_damage_of, reinterpret_cast<XPointer>(&ours)) != False) {
        // An event carries the number of this client's last request the server had done.
        if (before != nullptr && event.xany.serial >= before_request) {
            *before = count_;
            before = nullptr;
        }
        // One present may come as several rectangles; the last says no more follow.
        if (reinterpret_cast<const XDamageNotifyEvent*>(&event)->more == False) {
            ++count_;
            seen_.push_back(Clock::now());
        }
    }
    if (before != nullptr) {
        *before = count_;
    }
}

std::optional<Clock::time_point> PresentedFrames::next(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        take_events();
        if (!seen_.empty()) {
            const auto at = seen_.front();
            seen_.pop_front();
            return at;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return std::nullopt;
        }
        wait_for_input(display_, left);
    }
}

std::size_t PresentedFrames::drain()
{
    XSync(display_, False);
    take_events();
    const std::size_t frames = seen_.size();
    seen_.clear();
    return frames;
}

std::vector<Clock::time_point> PresentedFrames::during(Clock::time_point until)
{
    std::vector<Clock::time_point> seen;
    while (Clock::now() < until) {
        if (const auto at = next(until - Clock::now())) {
            seen.push_back(*at);
        }
    }
    return seen;
}

bool PresentedFrames::wait_past(std::size_t frames, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        take_events();
        if (count_ > frames) {
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        wait_for_input(display_, left);
    }
}

std::optional<Frame> PresentedFrames::grab(const ClientWindow& window)
{
    auto image = window.grab();
    // The image was read by the last request made: frames presented before it carry an
    // earlier request's number.
    const unsigned long read_by = NextRequest(display_) - 1;
    std::size_t presented = 0;
    take_events(read_by, &presented);
    seen_.clear();  // what next() hands out comes after this image
    if (!image) {
        return std::nullopt;
    }
    return Frame{.image = std::move(*image), .presented = presented};
}

}  // namespace harness
