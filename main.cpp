// Hello, raylib: one window with a red square that W, A, S and D move.
#include "bindings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::uint32_t width = 800;
constexpr std::uint32_t height = 600;
constexpr std::int32_t frames_per_second = 60;
constexpr std::int32_t square_size = 100;
constexpr std::uint32_t step = 10;
constexpr rl::Color background{0, 0, 0, 0};
constexpr rl::Color square_colour{255, 0, 0, 255};

// Tested in this order; the first key held is the only one that acts in a frame.
struct Move {
    rl::Key key;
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

    rl::init_window(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), "Hello, raylib");
    if (!rl::is_window_ready()) {
        std::fputs(("hello-raylib: could not open the window: " + rl::window_failure() + "\n").c_str(), stderr);
        return 1;
    }
    rl::set_target_fps(frames_per_second);

    while (!rl::window_should_close()) {
        rl::begin_drawing();
        rl::clear_background(background);
        const auto held = std::ranges::find_if(moves, [](const Move& move) { return rl::is_key_down(move.key); });
        if (held != moves.end()) {
            x += held->dx;
            y += held->dy;
        }
        // Past the top or left edge the wrapped position reads as a negative coordinate.
        rl::draw_rect(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), square_size, square_size,
                      square_colour);
        rl::end_drawing();
    }
    return 0;
}
