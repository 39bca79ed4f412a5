// What a frame of the program must show; see square.hpp.
#include "expected/square.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace expected {

// The square's edges are clamped to the picture before the loops, so no pixel outside it is
// written: with y = -2 and size 5, rows 0 to 2 are painted. A square wholly outside leaves only
// background.
Image picture_with_square(int width, int height, int x, int y, int size, Rgb colour, Rgb background)
{
    Image picture{.width = width,
                  .height = height,
                  .pixels =
                      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)};
    for (int row = std::max(y, 0); row < std::min(y + size, height); ++row) {
        for (int column = std::max(x, 0); column < std::min(x + size, width); ++column) {
            picture.pixels[picture.index(column, row)] = colour;
        }
    }
    return picture;
}

}  // namespace expected
