// Bindings over the raylib graphics library; see raylib.hpp.
#include "raylib.hpp"

#include <raylib.h>
// Xlib's Font is not the library's.
#define Font XFont
#include <X11/Xlib.h>
#undef Font

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#if !defined(RAYLIB_VERSION_MAJOR) || RAYLIB_VERSION_MAJOR < 5
#error "raylib 5.0 or newer is needed: point CMAKE_PREFIX_PATH at one, or run library/build-raylib.sh"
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
}  // namespace

void init_window(std::int32_t width, std::int32_t height, std::string_view title)
{
    if (title.find('\0') != std::string_view::npos) {
        std::fputs("hello-raylib: the window title holds a NUL character and cannot be used\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    open_standard_descriptors();
    // The library reads the title only while it creates the window.
    const std::string terminated{title};
    InitWindow(width, height, terminated.c_str());
}

bool is_window_ready() { return IsWindowReady(); }

// The library does not say why, so the X server is asked what it offers: the program's
// only words with it, and only once the library has failed.
std::string window_failure()
{
#ifdef HELLO_OPENGL
    const std::string needs = std::string{"the program needs OpenGL "} + HELLO_OPENGL + " or newer";
    // Built for OpenGL ES, the library reaches it through EGL, which needs no GLX.
    constexpr bool through_glx = !std::string_view{HELLO_OPENGL}.starts_with("ES ");
#else
    const std::string needs = "the program needs the OpenGL its raylib was built for";
    constexpr bool through_glx = true;
#endif
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return "DISPLAY is unset or empty; run it on a graphical display";
    }
    const std::string display = std::string{"\""} + name + "\"";
    Display* connection = XOpenDisplay(name);
    if (connection == nullptr) {
        return "no X server answers on the display " + display + ", or it refuses this user";
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    const bool glx = XQueryExtension(connection, "GLX", &opcode, &event, &error) != 0;
    XCloseDisplay(connection);
    if (through_glx && !glx) {
        return "the X display " + display + " offers no OpenGL (it has no GLX extension); " + needs;
    }
    return "the X display " + display + " gave no OpenGL context the library could use; " + needs;
}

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
