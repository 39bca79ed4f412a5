// The time limits' scale; see time_limit.hpp.
#include "harness/process/time_limit.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {

// Scales the harness's time limits by a factor read once from the environment. The first call
// parses it and later calls reuse it, while a throw leaves it unset, so the next call parses
// again. The first-character check turns away " 3" and "+3", which strtol accepts.
int time_scale()
{
    static const int scale = [] {
        const char* set = std::getenv("HELLO_TIME_SCALE");
        if (set == nullptr || *set == '\0') {
            return 1;
        }
        char* end = nullptr;
        const long value = std::strtol(set, &end, 10);
        if (*end != '\0' || value < 1 || value > 999 || set[0] < '1' || set[0] > '9') {
            throw std::runtime_error{"HELLO_TIME_SCALE is \"" + std::string{set} +
                                     "\": set it to a whole number from 1 to 999, or unset it"};
        }
        return static_cast<int>(value);
    }();
    return scale;
}

Clock::duration time_limit(Clock::duration quiet) { return quiet * time_scale(); }

Clock::duration start_limit() { return time_limit(std::chrono::seconds{30}); }

std::string in_seconds(Clock::duration limit)
{
    // The cast drops fractions: 1500 ms reads "1 s".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace harness
