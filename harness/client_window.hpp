// Another client's window, seen and driven through the harness's own connection: its
// names, size and pixels, keys and clicks sent to it, and the requests a window manager makes.
//   const auto window = wait_for_window(display.connection(), "Hello, raylib", seconds{30});
//   window->focus(); window->tap(XK_d); const auto pixels = window->grab();
#pragma once

#include "harness/connection.hpp"
#include "harness/image.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// A top-level window of another client, seen through the harness's own connection.
class ClientWindow {
  public:
    ClientWindow(Display* display, XWindow window) : display_{display}, window_{window} {}

    [[nodiscard]] XWindow id() const { return window_; }
    [[nodiscard]] std::string net_wm_name() const;  // _NET_WM_NAME, UTF-8
    [[nodiscard]] std::string wm_name() const;      // WM_NAME
    [[nodiscard]] std::optional<std::pair<int, int>> size() const;
    // The client area's pixels.
    [[nodiscard]] std::optional<Image> grab() const;
    // Gives the window the keyboard focus and puts the pointer in it.
    void focus() const;
    // A key press or release through XTest, sent at once.
    void key(unsigned long keysym, bool down) const;
    void tap(unsigned long keysym) const;
    // Taps each key in turn, its events `apart` milliseconds of the server's time from one
    // another (GLFW takes a second press of a key with the same time as the first for a
    // duplicate of it), sent in one go.
    void tap_in_turn(const std::vector<unsigned long>& keysyms, unsigned long apart) const;
    // Presses the keys in order and sends them in one go.
    void press(const std::vector<unsigned long>& keysyms, bool down) const;
    // The WM_DELETE_WINDOW message a window manager sends for the close control.
    void request_close() const;
    // Asks the window manager to close it (_NET_CLOSE_WINDOW), as a taskbar does.
    void close_through_manager() const;
    // Destroys it from outside its program, as `xdotool windowclose` does.
    void destroy() const;
    // WM_CLASS: the instance name, then the class name.
    [[nodiscard]] std::pair<std::string, std::string> wm_class() const;
    // The window a window manager has put it in; nothing while it is the root's own child.
    [[nodiscard]] std::optional<XWindow> frame() const;
    // True when it holds the keyboard focus and the window manager says it is active.
    [[nodiscard]] bool is_focused() const;

  private:
    Display* display_;
    XWindow window_;
};

// A click of the first mouse button at (x, y) on the screen, through XTest.
void click(Display* display, int x, int y);

// The key code the server's keymap gives `keysym` now, read from the server afresh; 0 when
// no key has it.
unsigned int keycode_now(Display* display, unsigned long keysym);

}  // namespace harness
