// The harness's own behaviour, which the other tests rest on: its frame comparison names
// the first differing pixel, a program that ends before its window is reported at once,
// and an Xvfb that cannot start says why.
#include "expected/expected_window.hpp"
#include "expected/find_square.hpp"
#include "harness/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using harness::Clock;
using std::chrono::seconds;

namespace {

// The harness's frame comparison names the first differing pixel from the top left.
TEST(Harness, FrameComparisonNamesTheFirstDifferingPixelAndHowManyDiffer)
{
    const harness::Image want = expected::picture_with_square(4, 3, 1, 1, 2);
    harness::Image got = want;
    got.pixels[got.index(3, 0)] = {0, 0, 255};
    got.pixels[got.index(1, 2)] = harness::black;
    EXPECT_EQ(harness::difference(got, want, "the picture"),
              "pixel (3, 0) is 0,0,255 where the picture has 0,0,0; 2 of 12 pixels differ");
    EXPECT_EQ(harness::difference(want, want), std::nullopt);
    EXPECT_EQ(harness::difference(expected::picture_with_square(4, 2, 0, 0, 0), want),
              "the frame is 4x2 where expected is 4x3");
    // The square found where its red lies, and the stray pixel named.
    const expected::Square found = expected::find_square(got, 2);
    EXPECT_TRUE(found.visible && found.x == 1 && found.y == 1);
    EXPECT_EQ(found.fault,
              "pixel (3, 0) is 0,0,255 where the square at (1, 1) on black has 0,0,0; 2 of 12 pixels differ");
    // Cut by the top-left corner: only its bottom-right part shows.
    const expected::Square cut = expected::find_square(expected::picture_with_square(4, 3, -1, -1, 2), 2);
    EXPECT_TRUE(cut.visible && cut.x == -1 && cut.y == -1 && cut.fault.empty()) << cut.x << "," << cut.y << cut.fault;
}

// The harness itself: a program that dies at start-up is reported at once, with why.
TEST(Harness, ProgramThatEndsBeforeItsWindowIsReportedAtOnceWithItsCause)
{
    harness::VirtualDisplay display;
    harness::Program program{"/nonexistent/hello-raylib", {.display = display.name()}};
    // A wait that went on would end only at its limit.
    const auto limit = harness::time_limit(seconds{60});
    const auto started = Clock::now();
    EXPECT_FALSE(harness::wait_for_window(display.connection(), expected::title, limit, &program));
    EXPECT_LT(Clock::now() - started, limit) << "went on waiting for the window of a program that had ended";
    EXPECT_THAT(program.report(), testing::ContainsRegex("exited with status 127;.*No such file or directory"));
}

TEST(Harness, XvfbThatCannotStartSaysWhy)
{
    std::string error;
    try {
        const harness::ScopedEnvironmentVariable path{"PATH", "/nonexistent"};
        const harness::VirtualDisplay display;
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_THAT(error, testing::HasSubstr("cannot run Xvfb: No such file or directory"));
}

}  // namespace
