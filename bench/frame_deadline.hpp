// Frames paced on absolute deadlines, 60 a second, as the benchmark's own subjects pace them.
#pragma once

#include <cerrno>
#include <ctime>

namespace bench {

inline constexpr long long frame_ns = 1'000'000'000LL / 60;

inline long long now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<long long>(now.tv_sec) * 1'000'000'000LL) + now.tv_nsec;
}

// Sleeps until the deadline; a frame later than a whole frame time starts the schedule
// anew, a whole frame from now.
inline void wait_for_next_frame(long long& deadline)
{
    const long long now = now_ns();
    deadline = deadline == 0 || now - (deadline + frame_ns) > frame_ns ? now + frame_ns : deadline + frame_ns;
    const timespec wake{.tv_sec = static_cast<time_t>(deadline / 1'000'000'000LL),
                        .tv_nsec = static_cast<long>(deadline % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

}  // namespace bench
