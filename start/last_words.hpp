// The program's last words: the one line it writes on standard error when it must stop, and
// its exit status 1.
//   start::last_words("could not open the window: " + why);
#pragma once

#include <string_view>

namespace start {

// Writes "hello-raylib: WHY" as one line on standard error and ends the program with status 1.
[[noreturn]] void last_words(std::string_view why);

}  // namespace start
