// The display the program opens its window on: named once, asked once before the library
// connects whether it lets the program in, and, for a window that could not be opened,
// why, in words for the user, from what the process and the display itself say (the
// descriptors and memory left, the server's refusal, its screens, GLX).
//   start::DisplayAnswer display{start::display_named()};
//   if (display.lets_in()) { InitWindow(...); }
//   if (IsWindowReady()) { display.release(); } else { start::last_words(display.why_no_window()); }
#pragma once

#include <memory>
#include <string>

struct xcb_connection_t;

namespace start {

// The display DISPLAY names; empty where it is unset.
std::string display_named();

// A connection to an X server, and what the server said if it refused it.
struct Connection {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection{nullptr, nullptr};
    int error = 0;  // xcb_connection_has_error() as it was made: 0 when the server let it in
    int screen = 0;
    std::string refusal;  // the first line of the server's reason
};

// What the display answered the program's own connection, made before the library's.
// libxcb writes a refusing server's reason to standard error itself, ahead of any line of
// the program's: so the program connects first, quietly, keeps the reason for
// why_no_window(), and leaves the display to the library only once the server has let it
// in. The connection is held until release(), once the window is open: a server that
// resets when its last client leaves must not reset between the two.
class DisplayAnswer {
  public:
    explicit DisplayAnswer(std::string name);

    // Where the server let the program in, and where no display is named (there is nothing
    // to ask, and the library fails without a word).
    [[nodiscard]] bool lets_in() const { return held_.error == 0; }
    // Closes the program's own connection.
    void release() { held_ = {}; }
    // Once the window could not be opened: why.
    [[nodiscard]] std::string why_no_window() const;

  private:
    std::string name_;
    Connection held_;
};

}  // namespace start
