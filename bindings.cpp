// Bindings over the raylib graphics library; see bindings.hpp.
#include "bindings.hpp"

#include "start/last_words.hpp"

#include <raylib.h>

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#if !defined(RAYLIB_VERSION_MAJOR) || RAYLIB_VERSION_MAJOR < 5
#error "raylib 5.0 or newer is needed: point CMAKE_PREFIX_PATH at one, or run deps/build-raylib.sh"
#endif

static_assert(sizeof(bindings::Color) == sizeof(::Color));
static_assert(offsetof(bindings::Color, r) == offsetof(::Color, r));
static_assert(offsetof(bindings::Color, g) == offsetof(::Color, g));
static_assert(offsetof(bindings::Color, b) == offsetof(::Color, b));
static_assert(offsetof(bindings::Color, a) == offsetof(::Color, a));

namespace bindings {

namespace {
::Color to_library(Color color) { return std::bit_cast<::Color>(color); }
}  // namespace

void init_window(std::int32_t width, std::int32_t height, std::string_view title)
{
    if (title.find('\0') != std::string_view::npos) {
        start::last_words("the window title holds a NUL character and cannot be used");
    }
    // The library reads the title only while it creates the window.
    const std::string terminated{title};
    InitWindow(width, height, terminated.c_str());
}

bool is_window_ready() { return IsWindowReady(); }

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

}  // namespace bindings
