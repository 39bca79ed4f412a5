// The key storm's steering: random presses and releases of the movement keys and others,
// at most four held at once. The movement keys lean towards the centre, so the square
// stays where it can be found.
#pragma once

#include "expected/find_square.hpp"

#include <random>
#include <set>
#include <vector>

namespace e2e {

// A key event: which key, and whether it goes down.
struct KeyEvent {
    unsigned long keysym = 0;
    bool down = false;
};

class KeyStorm {
  public:
    // The same `seed`, the same storm for the same squares seen.
    explicit KeyStorm(unsigned int seed) : random_{seed} {}

    // The next event, with the square last seen at `last`; taken as sent.
    KeyEvent next(const expected::Square& last);
    // The keys held now.
    [[nodiscard]] const std::set<unsigned long>& held() const { return held_; }

  private:
    // A movement key: towards the centre two times in three, and always where the square
    // is within its own size of an edge, where a key held that moves it out is let go first
    // (W over S, S over A, A over D).
    unsigned long movement(const expected::Square& last);

    std::mt19937 random_;
    std::set<unsigned long> held_;
};

}  // namespace e2e
