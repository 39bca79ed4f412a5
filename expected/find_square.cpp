// Where a frame shows the red square; see find_square.hpp.
#include "expected/find_square.hpp"

#include <algorithm>
#include <string>

namespace expected {

using harness::red;

Square find_square(const Image& frame, int size)
{
    Square found;
    int left = frame.width;
    int top = frame.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.at(x, y) == red) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    found.visible = right >= 0;
    if (found.visible) {
        // A square cut by the left or top edge shows only its right or bottom part.
        found.x = left == 0 && right + 1 < size ? right + 1 - size : left;
        found.y = top == 0 && bottom + 1 < size ? bottom + 1 - size : top;
    }
    const std::string picture =
        found.visible ? "the square at (" + std::to_string(found.x) + ", " + std::to_string(found.y) + ") on black"
                      : "black";
    found.fault =
        harness::difference(frame, square_picture(frame.width, frame.height, found, size), picture).value_or("");
    return found;
}

Image square_picture(int width, int height, const Square& square, int size)
{
    return picture_with_square(width, height, square.x, square.y, square.visible ? size : 0);
}

}  // namespace expected
