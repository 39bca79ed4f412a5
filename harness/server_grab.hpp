// A window manager of the caller's own that holds the whole X server grabbed once a
// window asks to be mapped, as twm does while the user places a new window, until it is
// let go: for measuring what a program does while it cannot be shown.
//
//   ServerGrabOnMap grab{display.connection()};
//   if (grab.wait_for_request(seconds{30}, &program)) { /* the server is held */ grab.release(); }
#pragma once

#include "harness/connection.hpp"
#include "harness/process/time_limit.hpp"

namespace harness {

class Program;

class ServerGrabOnMap {
  public:
    // Takes the root's map requests on `display`, as a window manager does: on a display
    // where none runs.
    explicit ServerGrabOnMap(Display* display);
    // Lets go, as release() does, and takes the map requests no more.
    ~ServerGrabOnMap();
    ServerGrabOnMap(const ServerGrabOnMap&) = delete;
    ServerGrabOnMap& operator=(const ServerGrabOnMap&) = delete;
    ServerGrabOnMap(ServerGrabOnMap&&) = delete;
    ServerGrabOnMap& operator=(ServerGrabOnMap&&) = delete;

    // Waits up to `timeout` for a window to ask to be mapped, then grabs the server; false
    // when none asked in time, or `program` (if given) ended first.
    bool wait_for_request(Clock::duration timeout, Program* program = nullptr);
    // Maps the window that asked and lets the server go; nothing when it is not held.
    void release();

  private:
    Display* display_;
    unsigned long requested_ = 0;  // the window that asked, while the server is held
};

}  // namespace harness
