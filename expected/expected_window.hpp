// What the program's window must show, written once for everything that checks it: the
// tests, the headless run and the benchmark. These are what a user sees, not the program's
// own constants, so that a slip in those shows.
#pragma once

#include <string_view>

namespace expected {

inline constexpr std::string_view title = "Hello, raylib";
inline constexpr int width = 800;  // the client area
inline constexpr int height = 600;
inline constexpr int square = 100;   // the red square's side
inline constexpr int start_x = 400;  // its top-left corner in the first frame
inline constexpr int start_y = 300;
inline constexpr int step = 10;  // pixels it moves in each frame a key is held
inline constexpr int frames_per_second = 60;
inline constexpr int last_x = width - square;  // wholly inside up to here
inline constexpr int last_y = height - square;

}  // namespace expected
