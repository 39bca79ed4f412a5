// Drives the real program on a real X server: a private Xvfb, the program as a child
// process, its window found by title, its pixels read back, real key events sent.
// Used by the end-to-end tests, the headless run and the benchmarks.
//
// How each part says that something went wrong (program.hpp keeps the same rules):
// - Setting up (the X server, a connection, a child process, a temporary directory, a
//   Damage watch) throws std::runtime_error saying what failed: nothing can go on without it.
// - Reading (a window's size or pixels, a property, a window or a window manager looked
//   for) gives std::optional: nothing when it is not there, or not there in time.
// - Waiting for something, or writing a file, gives bool: whether it happened.
// - Two ways out that others impose: a child that cannot be started writes why and exits
//   126 or 127 (it runs after fork()), and a broken X connection ends this process with
//   one line, as Xlib allows nothing else.
#pragma once

#include "expected_window.hpp"
#include "program.hpp"
#include "x_server.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Xlib's connection type, declared here so that Xlib's macros stay out of the tests.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace harness {

using Display = ::_XDisplay;
using XWindow = unsigned long;  // an X window id

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    friend bool operator==(Rgb, Rgb) = default;
};
inline constexpr Rgb red{255, 0, 0};
inline constexpr Rgb black{0, 0, 0};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top-left corner

    [[nodiscard]] std::size_t index(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width)) + static_cast<std::size_t>(x);
    }
    [[nodiscard]] Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    [[nodiscard]] bool empty() const { return pixels.empty(); }
};

// "255,0,0".
std::string channels(Rgb pixel);

// How `got` differs from `want`, both row by row from the top left and `width` wide: the
// first differing pixel, named from the top left with both colours, and how many differ;
// nothing when they are the same. `want_is` names the other, as in "the stock build".
template <class Pixel>
std::optional<std::string> difference(const std::vector<Pixel>& got, const std::vector<Pixel>& want, int width,
                                      std::string_view want_is = "expected")
{
    std::string said;
    if (got.size() != want.size()) {
        said = std::to_string(got.size());
        said += " pixels where ";
        said += want_is;
        return said + " has " + std::to_string(want.size());
    }
    std::size_t first = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!(got[i] == want[i]) && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const auto columns = static_cast<std::size_t>(width);
    said = "pixel (";
    said += std::to_string(first % columns) + ", " + std::to_string(first / columns);
    said += ") is " + channels(got[first]) + " where ";
    said += want_is;
    said += " has " + channels(want[first]) + "; ";
    return said + std::to_string(count) + " of " + std::to_string(got.size()) + " pixels differ";
}
// The same for two images, which must also be of one size.
std::optional<std::string> difference(const Image& got, const Image& want, std::string_view want_is = "expected");

// A `background` picture with a `size` square of `colour` whose top-left corner is at
// (x, y), clipped by the picture's edges.
Image picture_with_square(int width, int height, int x, int y, int size, Rgb colour = red, Rgb background = black);

// Writes the image as an 8-bit RGB PNG; false when it could not.
bool save_png(const Image& image, const std::filesystem::path& path);

// What a frame shows of the red square.
struct Square {
    bool visible = false;  // some of it lies inside the window
    int x = 0;             // its top-left corner, also when it lies partly outside
    int y = 0;
    std::string fault;  // empty when the frame is exactly the square, clipped by the window, on black
};
// Where the red area lies, and how the frame differs from a `size` square there on black.
Square find_square(const Image& frame, int size = expected::square);
// The picture a frame of this size must be to show `square` and nothing else.
Image square_picture(int width, int height, const Square& square, int size = expected::square);

// A connection of the harness's own to the X server `name`, on which X errors (a window
// that went away) are ignored rather than ending the process; throws when it cannot
// connect or the server has no XTest.
Display* connect(const std::string& name);

// An X server of its own on a free display, of `depth` bits, ended with this object (or
// with the process that made it): Xvfb, or the server HELLO_X_SERVER names (x_server.hpp);
// `options` are added to its command line. Throws std::runtime_error when it cannot start.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(int width = 1024, int height = 768, const std::vector<std::string>& options = {},
                            int depth = 24);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    VirtualDisplay(VirtualDisplay&&) = delete;
    VirtualDisplay& operator=(VirtualDisplay&&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }  // such as ":3"
    [[nodiscard]] Display* connection() const { return display_; }
    [[nodiscard]] pid_t server() const { return server_; }
    // Ends the X server now, as if the display went away.
    void kill_server();

  private:
    XServer kind_;
    std::unique_ptr<TemporaryDirectory> files_;  // what Xorg or Xvnc needs on disk
    pid_t server_ = -1;
    int log_fd_ = -1;  // the server's standard error
    std::string name_;
    Display* display_ = nullptr;
};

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

// The key code the server's keymap gives `keysym` now, read from the server afresh; 0 when
// no key has it.
unsigned int keycode_now(Display* display, unsigned long keysym);

// Waits until `ready` holds, checking it again whenever the X server sends an event
// (and at least every 50 ms, for changes that send none to this client); false on time-out.
// Leaves the events of PresentedFrames queued for it.
bool wait_until(Display* display, Clock::duration timeout, const std::function<bool()>& ready);

// Waits for a viewable top-level window with this title; gives up at once when the
// `program` that should show it has ended.
std::optional<ClientWindow> wait_for_window(Display* display, std::string_view title, Clock::duration timeout,
                                            Program* program = nullptr);

// Waits for a window manager to run on the display: its name (_NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window), or nothing on time-out.
std::optional<std::string> wait_for_window_manager(Display* display, Clock::duration timeout);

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
