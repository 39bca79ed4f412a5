// What a frame of the program must show: the red square, alone, on black.
#pragma once

#include "expected/expected_window.hpp"
#include "harness/image.hpp"

namespace expected {

using harness::Image;
using harness::Rgb;

// A `background` picture with a `size` square of `colour` whose top-left corner is at
// (x, y), clipped by the picture's edges.
Image picture_with_square(int width, int height, int x, int y, int size, Rgb colour = harness::red,
                          Rgb background = harness::black);

}  // namespace expected
