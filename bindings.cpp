// Bindings over the raylib graphics library; see bindings.hpp.
#include "bindings.hpp"

#include "display/diagnosis.hpp"

#include <raylib.h>
// Xlib's Font is not the library's.
#define Font XFont
#include <X11/Xlib.h>
#undef Font

#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#if !defined(RAYLIB_VERSION_MAJOR) || RAYLIB_VERSION_MAJOR < 5
#error "raylib 5.0 or newer is needed: point CMAKE_PREFIX_PATH at one, or run deps/build-raylib.sh"
#endif

static_assert(sizeof(rl::Color) == sizeof(::Color));
static_assert(offsetof(rl::Color, r) == offsetof(::Color, r));
static_assert(offsetof(rl::Color, g) == offsetof(::Color, g));
static_assert(offsetof(rl::Color, b) == offsetof(::Color, b));
static_assert(offsetof(rl::Color, a) == offsetof(::Color, a));

namespace rl {

namespace {
::Color to_library(Color color) { return std::bit_cast<::Color>(color); }

// Started with standard input, output or error closed, the X connection would take that
// descriptor and the library's log would be written into it, hanging the window. Each
// closed one is opened on /dev/null first; open() takes the lowest free descriptor, which
// is that one, and it stays open for the process's life.
void open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            static_cast<void>(open("/dev/null", O_RDWR));
        }
    }
}

// An X error ends the program, as Xlib's own handler would, but in one line of its own
// that names the cause. The library's window is the program's only one, and the program
// never destroys it: a request on a window that is no more means another program
// destroyed it.
int on_x_error(Display* display, XErrorEvent* error)
{
    std::array<char, 160> text{};
    XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    std::fprintf(stderr, "hello-raylib: %s (the X server's error: %s, to request %d)\n",
                 gone ? "the window was destroyed by another program" : "the X server refused a request", text.data(),
                 static_cast<int>(error->request_code));
    std::exit(EXIT_FAILURE);
}

}  // namespace

void init_window(std::int32_t width, std::int32_t height, std::string_view title)
{
    if (title.find('\0') != std::string_view::npos) {
        std::fputs("hello-raylib: the window title holds a NUL character and cannot be used\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    open_standard_descriptors();
    // Standard output carries only the library's log: a reader that goes away (a closed
    // pipe) must not end the program.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(XSetErrorHandler(on_x_error));
    // The library reads the title only while it creates the window.
    const std::string terminated{title};
    // libxcb writes a refusing server's reason to standard error itself, ahead of any line
    // of the program's. So the program connects first, quietly, and leaves the display to
    // the library only once the server has let it in; its connection is held until the
    // window is known to be open, so that a server that resets as its last client leaves
    // does not reset between the two. Without a display named there is nothing to ask,
    // and the library fails without a word.
    if (!diagnosis::display_lets_in()) {
        return;
    }
    InitWindow(width, height, terminated.c_str());
}

// Once the window is open, the program's first connection has done its job.
bool is_window_ready()
{
    const bool ready = IsWindowReady();
    if (ready) {
        diagnosis::release_display();
    }
    return ready;
}

std::string window_failure() { return diagnosis::window_failure(); }

void set_target_fps(std::int32_t fps) { SetTargetFPS(fps); }

bool window_should_close() { return WindowShouldClose(); }

void begin_drawing() { BeginDrawing(); }

void end_drawing() { EndDrawing(); }

void clear_background(Color color) { ClearBackground(to_library(color)); }

void draw_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Color color)
{
    DrawRectangle(x, y, width, height, to_library(color));
}

// Zero extension: a code above 127 stays that key, never a negative one.
bool is_key_down(Key key) { return IsKeyDown(static_cast<int>(key)); }

}  // namespace rl
