// What a frame of the program must show: the red square, alone, on black.
#pragma once

#include "expected/expected_window.hpp"
#include "harness/image.hpp"

#include <string>

namespace expected {

using harness::Image;
using harness::Rgb;

// A `background` picture with a `size` square of `colour` whose top-left corner is at
// (x, y), clipped by the picture's edges.
Image picture_with_square(int width, int height, int x, int y, int size, Rgb colour = harness::red,
                          Rgb background = harness::black);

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
