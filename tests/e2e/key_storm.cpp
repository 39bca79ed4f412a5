// The key storm's steering; see key_storm.hpp.
#include "tests/e2e/key_storm.hpp"

#include <X11/keysym.h>
#include <array>
#include <iterator>

namespace e2e {
namespace {

// Keys the program must ignore, among them modifiers and function keys.
constexpr std::array others = {XK_b,      XK_c,       XK_e,    XK_q,     XK_x,  XK_z,    XK_1,       XK_space,
                               XK_Return, XK_Tab,     XK_Left, XK_Right, XK_Up, XK_Down, XK_Shift_L, XK_Control_L,
                               XK_Alt_L,  XK_Super_L, XK_F1,   XK_F4,    XK_F5, XK_F10,  XK_F11,     XK_F12};

}  // namespace

unsigned long KeyStorm::movement(const expected::Square& last)
{
    const bool horizontal = random_() % 2 == 0;
    const int at = horizontal ? last.x : last.y;
    const int far = horizontal ? expected::last_x : expected::last_y;
    // A square already out of sight still counts as near: `at` is then below zero or above `far`.
    const bool near_edge = at < expected::square || at > far - expected::square;
    // Near an edge the `||` skips the draw, so the squares seen also shift the random sequence.
    const bool inward = near_edge || random_() % 3 != 0;
    const unsigned long higher = horizontal ? XK_d : XK_s;
    const unsigned long lower = horizontal ? XK_a : XK_w;
    // Left of the middle, inward gives true == true, so D; outward gives true == false, so A.
    const bool up_the_axis = (at < far / 2) == inward;
    const unsigned long outward = up_the_axis ? lower : higher;
    // Returning a key that is held makes next() release it, which stops the outward push before an
    // inward key is pressed.
    if (near_edge && held_.contains(outward)) {
        return outward;
    }
    return up_the_axis ? higher : lower;
}

KeyEvent KeyStorm::next(const expected::Square& last)
{
    unsigned long key =
        random_() % 3 == 0 ? movement(last) : static_cast<unsigned long>(others.at(random_() % others.size()));
    // With four held, a new key, even a movement key, is swapped for a random held one, which the
    // toggle below then releases.
    if (!held_.contains(key) && held_.size() == 4) {
        key = *std::next(held_.begin(), static_cast<long>(random_() % held_.size()));  // at most four held
    }
    const bool down = !held_.contains(key);
    if (down) {
        held_.insert(key);
    } else {
        held_.erase(key);
    }
    return {.keysym = key, .down = down};
}

}  // namespace e2e
