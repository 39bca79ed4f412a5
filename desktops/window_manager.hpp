// The X11 window managers people run, from Debian's packages, each with its default
// settings (a home of its own), managing an Xvfb of its own, and waited for until it
// frames a window.
//   WindowManager manager{"openbox", 800, 480};  // WindowManagerUnavailable where it is not installed
//   Program program{path, {.display = manager.display().name()}}; work_area(manager.display().connection());
#pragma once

#include "harness/client_window.hpp"
#include "harness/connection.hpp"
#include "harness/monitors.hpp"
#include "harness/process/files.hpp"
#include "harness/process/program.hpp"
#include "harness/virtual_display.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

// The window managers the tests know, by the name of their command.
const std::vector<std::string>& window_managers();

// Said when a window manager is not installed here or does not start.
class WindowManagerUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WindowManager {
  public:
    // How it closes a window for the tests: as a taskbar asks it (_NET_CLOSE_WINDOW), on a key
    // of its own (twm, which knows no EWMH), or on a click on the frame's close button
    // (enlightenment, which closes nothing on request).
    enum class Closing : std::uint8_t { on_request, on_key, on_close_button };

    // `name` of window_managers(), on a screen of this size, of `server`. Throws
    // WindowManagerUnavailable when it is not installed or does not start, saying which, and
    // std::runtime_error when anything else (the X server) fails.
    explicit WindowManager(const std::string& name, int width = 1024, int height = 768,
                           XServer server = x_server_from_environment());
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    WindowManager(WindowManager&&) = delete;
    WindowManager& operator=(WindowManager&&) = delete;

    [[nodiscard]] VirtualDisplay& display() { return display_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    // Closes the window as its user would, the way it takes: once. False where it cannot: the
    // close button off the screen (enlightenment, on a screen narrower than the window).
    [[nodiscard]] bool close(const ClientWindow& window) const;
    [[nodiscard]] Closing closing() const { return closing_; }
    // Whether it makes a window larger than the screen fullscreen, with no frame (jwm).
    [[nodiscard]] bool fills_screen_with_large_windows() const { return fills_screen_with_large_windows_; }
    // Whether it puts the frame's corner, not the client area, where the window was asked to be.
    [[nodiscard]] bool frames_where_asked() const { return frames_where_asked_; }
    // "running" or how it ended, and its standard error.
    std::string report();
    // Stops it (SIGSTOP) as a starved manager stops: windows mapped meanwhile wait for it.
    void stall();
    // Lets it run again; also done before it is ended.
    void resume();

  private:
    std::string name_;
    Closing closing_ = Closing::on_request;
    bool fills_screen_with_large_windows_ = false;
    bool frames_where_asked_ = false;
    bool stalled_ = false;
    VirtualDisplay display_;
    TemporaryDirectory home_;
    std::unique_ptr<Program> bus_;      // a session bus of its own, for those that need one
    std::unique_ptr<Program> service_;  // a settings service on it, for xfwm4
    std::unique_ptr<Program> manager_;
};

// A window's frame, each side's width: as its window manager says (_NET_FRAME_EXTENTS),
// or where it says nothing, as the server shows it: from the window's area to the outer
// edge of the top-level window it was put in. Nothing when it is not framed.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
std::optional<FrameExtents> frame_extents(Display* display, XWindow window);

// The part of the screen windows are placed in: the window manager's _NET_WORKAREA for
// the first desktop (the screen less its panels), else the whole screen.
Area work_area(Display* display);

}  // namespace harness
