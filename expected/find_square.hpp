// Where a frame shows the red square, and whether it shows nothing else: for the tests, the
// headless run and the benchmark.
//   const expected::Square square = expected::find_square(frame.image);
#pragma once

#include "expected/square.hpp"

#include <string>

namespace expected {

// What a frame shows of the red square.
struct Square {
    bool visible = false;  // some of it lies inside the window
    int x = 0;             // its top-left corner, also when it lies partly outside
    int y = 0;
    std::string fault;  // empty when the frame is exactly the square, clipped by the window, on black
};
// Where the red area lies, and how the frame differs from a `size` square there on black.
Square find_square(const Image& frame, int size = square);
// The picture a frame of this size must be to show `square` and nothing else.
Image square_picture(int width, int height, const Square& square, int size = expected::square);

}  // namespace expected
