// Counting the frames a window presents, through X Damage.
//   PresentedFrames presents{display.connection(), window.id()};
//   presents.wait_past(3, seconds{10}); const auto frame = presents.grab(window);
#pragma once

#include "harness/client_window.hpp"
#include "harness/connection.hpp"
#include "harness/image.hpp"
#include "harness/process/child_process.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace harness {

// A window's pixels, and how many frames it had presented (as PresentedFrames counts
// them) when they were read: in the X server's own order, so exact.
struct Frame {
    Image image;
    std::size_t presented = 0;
};

// The frames a window presents (draws into it), one X Damage report each, seen as they
// come and counted from when this object was made.
class PresentedFrames {
  public:
    PresentedFrames(Display* display, XWindow window);
    ~PresentedFrames();
    PresentedFrames(const PresentedFrames&) = delete;
    PresentedFrames& operator=(const PresentedFrames&) = delete;
    PresentedFrames(PresentedFrames&&) = delete;
    PresentedFrames& operator=(PresentedFrames&&) = delete;

    // Waits for the next presented frame: when it was seen, or nothing on time-out.
    std::optional<Clock::time_point> next(Clock::duration timeout);
    // The frames presented until `until`, with the time each was seen.
    std::vector<Clock::time_point> during(Clock::time_point until);
    // Forgets the frames presented so far (up to a round trip to the server): how many.
    std::size_t drain();
    // The frames seen so far.
    [[nodiscard]] std::size_t count() const { return count_; }
    // Waits until more than `frames` have been presented; false on time-out.
    bool wait_past(std::size_t frames, Clock::duration timeout);
    // The window's pixels now, with the number of frames presented before them.
    std::optional<Frame> grab(const ClientWindow& window);

  private:
    // Takes the Damage events queued, counting each frame; `before_request`: the count when
    // the first event generated at or after that request is reached.
    void take_events(unsigned long before_request = 0, std::size_t* before = nullptr);

    Display* display_;
    int event_base_ = 0;
    XWindow damage_ = 0;
    std::size_t count_ = 0;
    std::deque<Clock::time_point> seen_;  // frames taken but not yet handed out by next()
};

}  // namespace harness
