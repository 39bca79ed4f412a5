// The soak: one program for a number of minutes, a key pressed now and then; per minute
// the frame rate and resident memory, printed and written as JSON.
//   return bench::soak("build/hello-raylib", 10, "build/bench/soak.json");
#pragma once

#include <string>

namespace bench {

// 0 where the program then ended with status 0 on Escape, else 1.
int soak(const std::string& program, int minutes, const std::string& json_path);

}  // namespace bench
