// What the end-to-end tests share: the program under test, the time limits, and a test
// fixture that watches the program's window frame by frame.
#pragma once

#include "expected/find_square.hpp"
#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using expected::Square;
using harness::Clock;
using harness::Image;
using std::chrono::milliseconds;
using std::chrono::seconds;

// HELLO_E2E_WRAP runs the program under a wrapper, such as valgrind with its options,
// separated by spaces; a backslash keeps a space in a word ("--suppressions=/my\ dir/x").
inline std::vector<std::string> wrapper()
{
    const char* wrap = std::getenv("HELLO_E2E_WRAP");
    return wrap != nullptr ? harness::split_words(wrap) : std::vector<std::string>{};
}

// The program under test: the one built here, or HELLO_E2E_PROGRAM (an installed one).
inline std::string program_path()
{
    const char* installed = std::getenv("HELLO_E2E_PROGRAM");
    return installed != nullptr ? installed : HELLO_PROGRAM;
}

// Generous limits: the tests must pass on a loaded two-core machine, and under a wrapper
// that runs the program many times slower; longer still on a slow machine.
inline const Clock::duration slow = harness::time_limit(wrapper().empty() ? seconds{1} : seconds{20});
inline const Clock::duration start_limit = 30 * slow;
inline const Clock::duration frame_limit = 10 * slow;

inline std::string describe(const Square& s)
{
    std::string text = s.visible ? "square at (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")" : "no square";
    return s.fault.empty() ? text : text + "; " + s.fault;
}

inline bool on_grid(const Square& s)
{
    return (s.x - expected::start_x) % expected::step == 0 && (s.y - expected::start_y) % expected::step == 0;
}
inline bool wholly_inside(const Square& s)
{
    return s.visible && s.x >= 0 && s.y >= 0 && s.x <= expected::last_x && s.y <= expected::last_y;
}
inline bool partly_outside(const Square& s) { return s.visible && !wholly_inside(s); }

// The program's window, watched frame by frame. A fixture deriving from it starts the
// program and finds its window; on a failure the program's state and standard error are
// printed, and the last frame seen is saved beside the picture it should have been.
class WindowTest : public testing::Test {
  protected:
    void TearDown() override
    {
        frames_.reset();  // before the display it watches, which a deriving fixture holds
        if (!HasFailure()) {
            return;
        }
        if (program_) {
            std::cerr << program_->report() << "\n";
        }
        if (const std::string around = surroundings(); !around.empty()) {
            std::cerr << around << "\n";
        }
        if (last_frame_.empty()) {
            return;
        }
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string{test->test_suite_name()} + "." + test->name();
        std::ranges::replace(name, '/', '_');  // parameterised tests' names hold slashes
        const std::filesystem::path path = std::filesystem::path{HELLO_E2E_FRAMES} / name;
        const Image want = expected_frame_.empty() ? expected::square_picture(last_frame_.width, last_frame_.height,
                                                                              expected::find_square(last_frame_))
                                                   : expected_frame_;
        if (harness::save_png(last_frame_, path.string() + ".png") &&
            harness::save_png(want, path.string() + ".expected.png")) {
            std::cerr << "the last frame seen, and what it should have been, are in " << path.string()
                      << ".png and .expected.png\n";
        }
    }

    // What a failure should also print of what the program runs in, such as its window
    // manager's state and output.
    virtual std::string surroundings() { return {}; }

    // Starts the program on `display`, through the wrapper this run asks for unless
    // `options` names one, and waits for its window; a fatal failure when it does not come.
    void start_program(const harness::VirtualDisplay& display, harness::ProgramOptions options = {})
    {
        launch_program(display, std::move(options));
        find_window(display.connection());
    }

    // The same, without waiting for the window.
    void launch_program(const harness::VirtualDisplay& display, harness::ProgramOptions options = {})
    {
        options.display = display.name();
        if (options.wrapper.empty()) {
            options.wrapper = wrapper();
        }
        program_ = std::make_unique<harness::Program>(program_path(), options);
    }

    // Waits for the program's window on `display`; a fatal failure when it does not come.
    void find_window(harness::Display* display)
    {
        auto found = harness::wait_for_window(display, expected::title, start_limit, program_.get());
        ASSERT_TRUE(found) << "no viewable window titled \"" << expected::title << "\"";  // TearDown says why
        window_ = std::make_unique<harness::ClientWindow>(*found);
        display_connection_ = display;
    }

    // Waits for the first frame that shows the square; a fatal failure when none does.
    // Frames are counted from here.
    void wait_for_first_frame()
    {
        frames_ = std::make_unique<harness::PresentedFrames>(display_connection_, window_->id());
        start_ = wait_for([](const Square& s) { return s.visible; }, start_limit);
        ASSERT_TRUE(start_.visible) << "the square never showed: " << describe(start_);
    }

    // Reads the window, then again after each frame it presents, until what it shows
    // satisfies `done` or the time is up; returns the last seen.
    template <class Done> Square wait_for(Done done, Clock::duration limit = frame_limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (auto frame = frames_->grab(*window_)) {
                last_frame_ = std::move(frame->image);
                presented_ = frame->presented;
            } else {
                last_frame_ = {};  // the window is gone
            }
            Square seen = expected::find_square(last_frame_);
            if (done(seen)) {
                return seen;
            }
            // In slices, to hear at once of a program that ended.
            while (!frames_->wait_past(presented_, std::min<Clock::duration>(deadline - Clock::now(), slow / 10))) {
                if (program_->ended()) {
                    ADD_FAILURE() << "the program ended while a frame was awaited";
                    return seen;
                }
                if (Clock::now() >= deadline) {
                    return seen;
                }
            }
        }
    }

    Square look()
    {
        return wait_for([](const Square&) { return true; });
    }

    // Reads frames until the square has stayed at one place over two presented frames:
    // while a key is held it moves in every frame.
    Square settle()
    {
        Square resting = look();
        std::size_t since = presented_;
        Square seen = wait_for([&](const Square& now) {
            if (now.visible != resting.visible || now.x != resting.x || now.y != resting.y) {
                resting = now;
                since = presented_;
            }
            return presented_ >= since + 2;
        });
        EXPECT_GE(presented_, since + 2) << "the square never came to rest: " << describe(seen);
        return seen;
    }

    // Holds the keys until a frame satisfies `done`, then lets the square come to rest.
    // Pressed in the order given and released in reverse, in one go each.
    template <class Done> Square hold_until(std::vector<unsigned long> keys, Done done)
    {
        window_->press(keys, true);
        const Square reached = wait_for(done);
        std::ranges::reverse(keys);
        window_->press(keys, false);
        EXPECT_TRUE(done(reached)) << "not reached while the keys were held: " << describe(reached);
        return settle();
    }

    Square hold_until_moved(std::vector<unsigned long> keys)
    {
        const Square from = settle();
        return hold_until(std::move(keys),
                          [&](const Square& s) { return s.visible != from.visible || s.x != from.x || s.y != from.y; });
    }

    // Each movement key in turn moves the square its own way.
    void expect_each_key_moves_the_square()
    {
        struct Step {
            unsigned long key;
            int dx;
            int dy;
        };
        for (const Step& step : {Step{XK_d, 1, 0}, Step{XK_s, 0, 1}, Step{XK_a, -1, 0}, Step{XK_w, 0, -1}}) {
            const Square from = settle();
            const Square to = hold_until_moved({step.key});
            EXPECT_EQ(to.fault, "");
            EXPECT_GT(((to.x - from.x) * step.dx) + ((to.y - from.y) * step.dy), 0)
                << describe(from) << " to " << describe(to);
        }
    }

    // The program ends by itself within `limit`, with exit status 0.
    void expect_clean_exit(Clock::duration limit, const std::string& after)
    {
        const auto ending = program_->wait(limit);
        ASSERT_TRUE(ending) << "still running after " << after;
        EXPECT_TRUE(ending->exited) << harness::describe(*ending);
        EXPECT_EQ(ending->code, 0) << program_->err();
    }

    std::unique_ptr<harness::Program> program_;
    std::unique_ptr<harness::ClientWindow> window_;
    harness::Display* display_connection_ = nullptr;
    std::unique_ptr<harness::PresentedFrames> frames_;  // the window's, from its first frame
    Image last_frame_;
    Image expected_frame_;       // what last_frame_ was held to, when not the square where it lies
    std::size_t presented_ = 0;  // how many frames it had presented when last_frame_ was read
    Square start_;
};

}  // namespace e2e
