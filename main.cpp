// Hello, raylib: one window with a red square that W, A, S and D move.
#include "bindings.hpp"
#include "start/display.hpp"
#include "start/guards.hpp"
#include "start/last_words.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr std::uint32_t width = 800;
constexpr std::uint32_t height = 600;
constexpr std::int32_t frames_per_second = 60;
constexpr std::int32_t square_size = 100;
constexpr std::uint32_t step = 10;
constexpr bindings::Color background{0, 0, 0, 0};
constexpr bindings::Color square_colour{255, 0, 0, 255};

// Tested in this order; the first key held is the only one that acts in a frame.
struct Move {
    bindings::Key key;
    std::uint32_t dx;  // unsigned: subtracting wraps, and wraps back
    std::uint32_t dy;
};
constexpr std::array<Move, 4> moves{{
    {'W', 0, -step},
    {'S', 0, step},
    {'A', -step, 0},
    {'D', step, 0},
}};

}  // namespace

int main()
{
    // The square's top-left corner starts at the window's centre.
    std::uint32_t x = width / 2;
    std::uint32_t y = height / 2;

    start::keep_standard_descriptors();
    start::outlive_the_log_reader();
    start::end_on_x_errors();
    // The library is started only on a display that lets the program in, and what the
    // display answered says why, where no window opens.
    start::DisplayAnswer display{start::display_named()};
    if (display.lets_in()) {
        bindings::init_window(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), "Hello, raylib");
    }
    if (!display.lets_in() || !bindings::is_window_ready()) {
        start::last_words("could not open the window: " + display.why_no_window());
    }
    display.release();
    bindings::set_target_fps(frames_per_second);

    while (!bindings::window_should_close()) {
        bindings::begin_drawing();
        bindings::clear_background(background);
        const auto held = std::ranges::find_if(moves, [](const Move& move) { return bindings::is_key_down(move.key); });
        if (held != moves.end()) {
            x += held->dx;
            y += held->dy;
        }
        // Past the top or left edge the wrapped position reads as a negative coordinate.
        bindings::draw_rect(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), square_size, square_size,
                            square_colour);
        bindings::end_drawing();
    }
    return 0;
}
