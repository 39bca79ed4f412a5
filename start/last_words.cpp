// The program's last words; see last_words.hpp.
#include "start/last_words.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace start {

void last_words(std::string_view why)
{
    const std::string line = "hello-raylib: " + std::string{why} + "\n";
    std::fputs(line.c_str(), stderr);
    std::exit(EXIT_FAILURE);
}

}  // namespace start
