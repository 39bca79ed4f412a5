// A scripted stand-in for the raylib C library, linked in its place to test the
// program's own code. It records every library call, with its arguments, as a line
// of text, and plays a script: which keys are held in each frame, and whether the
// window opened. After the last scripted frame it requests the close.
//
// In-process, play() sets the script and calls() returns the record. A program
// linked with the stand-in reads its script from the environment instead:
//   FAKE_RAYLIB_FRAMES  the frames, separated by spaces; each the keys held in it,
//                       as letters ("WD"), or "-" for none
//   FAKE_RAYLIB_READY   "0" when the window fails to open
//   FAKE_RAYLIB_LOG     a file to append the record to, one call a line
#pragma once

#include <string>
#include <vector>

namespace fake {

struct Script {
    std::vector<std::string> frames;  // keys held in each frame, as key codes
    bool window_ready = true;
};

void play(Script script);
const std::vector<std::string>& calls();
// Also writes each call to standard error: a death test can then see whether
// the library was reached.
void echo_calls_to_stderr();

}  // namespace fake
