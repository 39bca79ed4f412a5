// Bindings over the raylib graphics library: one small function for each library call
// the program makes, taking plain C++ values and forwarding them. This header does not
// include the library's own, so the program reaches the library only through these.
#pragma once

#include <cstdint>
#include <string_view>

namespace bindings {

// Same layout as the library's colour record; checked where the two meet.
struct Color {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
};

// The library's key code for a letter key is the letter's upper-case character code.
using Key = std::uint8_t;

// Opens the window. A title holding a NUL character cannot be handed to the library: the
// program then stops with its last words (start/last_words.hpp).
void init_window(std::int32_t width, std::int32_t height, std::string_view title);
// False when the window or its graphics context could not be opened.
bool is_window_ready();
void set_target_fps(std::int32_t fps);
// True once the close control was used or Escape pressed; updated by end_drawing().
bool window_should_close();
void begin_drawing();
// Presents the frame, waits out the rest of the frame time, then collects events.
void end_drawing();
void clear_background(Color color);
void draw_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Color color);
bool is_key_down(Key key);

}  // namespace bindings
