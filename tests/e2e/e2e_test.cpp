// The real program, with the real library, on a real X server: what a user sees and does.
#include "tests/e2e/key_storm.hpp"
#include "tests/e2e/window_test.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

namespace fs = std::filesystem;
using namespace e2e;  // the end-to-end tests' shared helpers

// The key that brings a square last seen at `last` back into view.
unsigned long key_back_into_view(const Square& last)
{
    if (last.x < 0) {
        return XK_d;
    }
    if (last.x > expected::last_x) {
        return XK_a;
    }
    return last.y < 0 ? XK_s : XK_w;
}

// Whether `s` lies wholly inside the window along the axis that the movement key `key`
// moves it on.
bool inside_along(unsigned long key, const Square& s)
{
    if (key == XK_a || key == XK_d) {
        return s.visible && s.x >= 0 && s.x <= expected::last_x;
    }
    return s.visible && s.y >= 0 && s.y <= expected::last_y;
}

// The program running on an Xvfb of its own, its window found and showing its first frame.
class OnDisplay : public WindowTest {
  protected:
    void SetUp() override { start(); }

    // Starts the program with the descriptors of 0, 1, 2 in `closed` closed, and with its
    // standard output a pipe that nobody reads when `output_unread`.
    void start(const std::vector<int>& closed = {}, bool output_unread = false)
    {
        display_ = std::make_unique<harness::VirtualDisplay>();
        before_program();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        std::vector<std::string> run = wrapper();
        if (output_unread) {
            // Its reader ends at once; the program's own status is the shell's.
            run.insert(run.begin(), {"/bin/bash", "-c", R"(set -o pipefail; "$0" "$@" | true)"});
        }
        start_program(*display_, {.wrapper = run, .closed = closed});
        if (HasFatalFailure()) {
            return;
        }
        window_->focus();
        wait_for_first_frame();
    }

    // What is set up on the display before the program starts.
    virtual void before_program() {}

    std::unique_ptr<harness::VirtualDisplay> display_;
};

// On a French (AZERTY) keyboard the keys are where they are on a US one: the key at W's
// place, labelled Z, moves the square up, and the key labelled W, at Z's place, does
// nothing. The layout is set before the program starts, as a user's desktop sets it. (An
// Xvfb started without -noreset goes back to its own keymap when its last client leaves,
// setxkbmap's own connection among them: ours keeps it.)
class OnAFrenchKeyboard : public OnDisplay {
  protected:
    void before_program() override
    {
        harness::Display* connection = display_->connection();
        const unsigned int w_place = harness::keycode_now(connection, XK_w);
        harness::Program setxkbmap{"setxkbmap", {.arguments = {"fr"}, .display = display_->name()}};
        const auto ending = setxkbmap.wait(start_limit);
        ASSERT_TRUE(ending && ending->exited && ending->code == 0) << "setxkbmap fr: " << setxkbmap.report();
        if (harness::keycode_now(connection, XK_z) != w_place) {
            GTEST_SKIP() << "this X server kept its keymap after setxkbmap fr: the key at W's place still "
                            "types w";
        }
    }
};

TEST_F(OnAFrenchKeyboard, KeyAtWsPlaceMovesTheSquareUpAndTheKeyLabelledWDoesNot)
{
    const Square from = settle();
    window_->press({XK_w}, true);
    const std::size_t pressed = presented_;
    const Square held = wait_for([&](const Square&) { return presented_ >= pressed + 10; });
    window_->press({XK_w}, false);
    EXPECT_GE(presented_, pressed + 10) << "no 10 frames presented while the key labelled W was held";
    EXPECT_TRUE(held.x == from.x && held.y == from.y)
        << "the key labelled W moved the square from " << describe(from) << " to " << describe(held);
    const Square up = hold_until_moved({XK_z});
    EXPECT_EQ(up.fault, "");
    EXPECT_TRUE(up.x == from.x && up.y < from.y)
        << "the key at W's place moved the square from " << describe(from) << " to " << describe(up);
}

// What must hold on each OpenGL path a driver may offer: the build runs every test named
// OnEachOpenGL (this suite, and the suites instantiated under that name) once per path.
class OnEachOpenGL : public OnDisplay {};

// The tests that measure time (frames a second, a tap shorter than a frame, an end within
// a second, key events at a rate) are in suites whose names end in "Timed", and so run
// alone: nothing else then loads the machine while they measure.
class OnDisplayTimed : public OnDisplay {};
class OnEachOpenGLTimed : public OnDisplay {};

TEST_F(OnEachOpenGL, WindowIsTitledAndSized)
{
    EXPECT_EQ(window_->net_wm_name(), expected::title);
    EXPECT_EQ(window_->wm_name(), expected::title);
    EXPECT_EQ(window_->size(), std::make_pair(expected::width, expected::height));
}

TEST_F(OnEachOpenGL, FirstFramesShowExactlyTheSquareAtTheCentreOnBlack)
{
    expected_frame_ = expected::picture_with_square(expected::width, expected::height, expected::start_x,
                                                    expected::start_y, expected::square);
    for (int frame = 0; frame < 3; ++frame) {
        if (frame > 0) {
            ASSERT_TRUE(frames_->wait_past(presented_, frame_limit)) << "no frame presented after frame " << presented_;
        }
        auto read = frames_->grab(*window_);
        ASSERT_TRUE(read) << "the window could not be read";
        last_frame_ = std::move(read->image);
        presented_ = read->presented;
        EXPECT_EQ(harness::difference(last_frame_, expected_frame_, "the square at the centre on black"), std::nullopt)
            << "frame " << presented_;
    }
}

struct Movement {
    const char* name;
    std::vector<unsigned long> keys;  // held together
    int dx;                           // the expected direction
    int dy;
};

void PrintTo(const Movement& m, std::ostream* os) { *os << m.name; }

class Moving : public OnDisplay, public testing::WithParamInterface<Movement> {};

TEST_P(Moving, SquareMovesByStepsInOneDirectionOnly)
{
    const Movement& m = GetParam();
    const Square after = hold_until_moved(m.keys);
    EXPECT_EQ(after.fault, "");
    EXPECT_TRUE(after.visible);
    EXPECT_TRUE(on_grid(after)) << describe(after);
    const int dx = after.x - start_.x;
    const int dy = after.y - start_.y;
    const std::string moved = "moved by (" + std::to_string(dx) + ", " + std::to_string(dy) + ")";
    EXPECT_EQ(dx == 0, m.dx == 0) << moved;
    EXPECT_EQ(dy == 0, m.dy == 0) << moved;
    EXPECT_GE((dx * m.dx) + (dy * m.dy), expected::step) << moved;
}

// One key at a time, then pairs: only the first of W, S, A, D that is held acts.
INSTANTIATE_TEST_SUITE_P(OnEachOpenGL, Moving,
                         testing::Values(Movement{"D_right", {XK_d}, 1, 0}, Movement{"A_left", {XK_a}, -1, 0},
                                         Movement{"S_down", {XK_s}, 0, 1}, Movement{"W_up", {XK_w}, 0, -1},
                                         Movement{"W_and_D_up", {XK_w, XK_d}, 0, -1},
                                         Movement{"S_and_A_down", {XK_s, XK_a}, 0, 1},
                                         Movement{"A_and_D_left", {XK_a, XK_d}, -1, 0},
                                         Movement{"W_and_S_up", {XK_w, XK_s}, 0, -1}),
                         [](const auto& info) { return std::string{info.param.name}; });

struct Edge {
    const char* name;
    unsigned long toward;
    unsigned long back;
};

void PrintTo(const Edge& e, std::ostream* os) { *os << e.name; }

class PastEdge : public OnDisplay, public testing::WithParamInterface<Edge> {};

// Out through the edge, wholly out of sight (below zero at the top and left), and back.
TEST_P(PastEdge, ShowsTheClippedPartThenNothingThenComesBack)
{
    const Edge& e = GetParam();
    const Square partly = hold_until({e.toward}, partly_outside);
    EXPECT_TRUE(partly_outside(partly)) << describe(partly);
    EXPECT_EQ(partly.fault, "");
    EXPECT_TRUE(on_grid(partly)) << describe(partly);

    const Square gone = hold_until({e.toward}, [](const Square& s) { return !s.visible; });
    EXPECT_FALSE(gone.visible) << describe(gone);
    EXPECT_EQ(gone.fault, "");

    const Square back = hold_until({e.back}, wholly_inside);
    EXPECT_TRUE(wholly_inside(back)) << describe(back);
    EXPECT_EQ(back.fault, "");
    EXPECT_TRUE(on_grid(back)) << describe(back);
}

INSTANTIATE_TEST_SUITE_P(Edges, PastEdge,
                         testing::Values(Edge{"top", XK_w, XK_s}, Edge{"left", XK_a, XK_d}, Edge{"bottom", XK_s, XK_w},
                                         Edge{"right", XK_d, XK_a}),
                         [](const auto& info) { return std::string{info.param.name}; });

// 10 pixels in each frame presented while the key is held, exactly, at 60 frames a second.
TEST_F(OnDisplayTimed, HoldingAKeyMovesTheSquare10PixelsAFrameAt60FramesASecond)
{
    // From the left edge, so a second's travel to the right stays in the window.
    const Square from = hold_until({XK_a}, [](const Square& s) { return s.visible && s.x <= 0; });
    ASSERT_TRUE(from.visible) << describe(from);
    window_->key(XK_d, true);
    const Square first = wait_for([&](const Square& s) { return s.x != from.x; });
    const std::size_t first_frame = presented_;
    const auto second = frames_->during(Clock::now() + seconds{1});
    const Square last = look();
    const std::size_t last_frame = presented_;
    window_->key(XK_d, false);
    ASSERT_TRUE(first.visible && last.visible) << describe(first) << ", then " << describe(last);
    EXPECT_EQ(first.fault, "");
    EXPECT_EQ(last.fault, "");
    EXPECT_EQ(last.y, from.y);
    const auto frames = static_cast<int>(last_frame - first_frame);
    EXPECT_EQ(last.x - first.x, expected::step * frames)
        << describe(first) << " to " << describe(last) << " over " << frames << " frames presented";
    EXPECT_NEAR(static_cast<double>(second.size()), expected::frames_per_second, expected::frames_per_second / 10.0)
        << "frames presented in a second";
}

// A tap shorter than a frame (pressed and released between two of them, or within one
// held a few milliseconds) moves the square one step, never none and never two. A tap
// that took this process longer than 10 ms to send (it was not run in time) may have
// lasted a frame, and is sent again.
TEST_F(OnEachOpenGLTimed, TapsShorterThanAFrameEachMoveTheSquareOneStep)
{
    for (const milliseconds held : {milliseconds{0}, milliseconds{3}, milliseconds{8}}) {
        int taps = 0;
        for (int tries = 0; taps < 3 && tries < 10; ++tries) {
            SCOPED_TRACE("held " + std::to_string(held.count()) + " ms, tap " + std::to_string(taps + 1));
            const Square from = settle();
            const auto pressed = Clock::now();
            window_->key(XK_d, true);
            std::this_thread::sleep_for(held);
            window_->key(XK_d, false);
            const auto sent = std::chrono::duration_cast<microseconds>(Clock::now() - pressed);
            const bool in_time = sent <= held + milliseconds{10};
            const Square to = settle();
            EXPECT_EQ(to.fault, "");
            EXPECT_EQ(to.y, from.y);
            if (!in_time) {
                EXPECT_GE(to.x - from.x, expected::step) << describe(from) << " to " << describe(to);
                continue;
            }
            ++taps;
            EXPECT_EQ(to.x - from.x, expected::step)
                << describe(from) << " to " << describe(to) << ", the tap sent in " << sent.count() << " us";
        }
        EXPECT_EQ(taps, 3) << "taps held " << held.count() << " ms could not be sent in time";
    }
}

TEST_F(OnEachOpenGLTimed, EscapeEndsTheProgramWithinASecondWithStatusZero)
{
    window_->tap(XK_Escape);
    expect_clean_exit(seconds{1}, "a second after Escape");
}

TEST_F(OnEachOpenGL, CloseControlEndsTheProgramWithStatusZero)
{
    window_->request_close();
    expect_clean_exit(5 * slow, "the window manager's close request");
}

TEST_F(OnDisplay, OutputIsOnlyTheLibrarysLogAndNoFileIsWritten)
{
    window_->tap(XK_F12);  // the library's screenshot key, off in our build of it
    // Keys are handled in order: once this move shows, F12 has been seen.
    hold_until_moved({XK_d});
    window_->tap(XK_Escape);
    expect_clean_exit(5 * slow, "Escape");
    if (HasFatalFailure()) {
        return;
    }

    const std::regex log_line{"(TRACE|DEBUG|INFO|WARNING|ERROR|FATAL): .*"};
    std::istringstream out{program_->out()};
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        EXPECT_TRUE(std::regex_match(line, log_line)) << "not a log line of the library: " << line;
    }
    EXPECT_GT(lines, 0) << "the library logs at INFO by default";
    EXPECT_EQ(program_->err(), "");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator{program_->work_dir()}) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(files, testing::IsEmpty());
}

// The library's log names the OpenGL the program got: HELLO_E2E_OPENGL, when set, is the
// version the driver was told to offer ("ES 2.0" for OpenGL ES).
TEST_F(OnEachOpenGL, LogSaysWhichOpenGLItGot)
{
    window_->tap(XK_Escape);
    expect_clean_exit(5 * slow, "Escape");
    std::smatch version;
    const std::string out = program_->out();
    ASSERT_TRUE(
        std::regex_search(out, version, std::regex{"INFO: +> Version: +(OpenGL (ES) )?([0-9]+\\.[0-9]+)[^\n]*"}))
        << "no OpenGL version in the log:\n"
        << out;
    std::cout << "the program got: " << version[0] << "\n";
    if (const char* offered = std::getenv("HELLO_E2E_OPENGL")) {
        EXPECT_EQ((version[2].matched ? "ES " : "") + version[3].str(), offered);
    }
}

// A short run with every key, for the sanitizer and memcheck builds.
using Smoke = OnDisplay;

TEST_F(Smoke, EachKeyMovesTheSquareThenEscapeEndsTheProgram)
{
    expect_each_key_moves_the_square();
    window_->tap(XK_Escape);
    expect_clean_exit(frame_limit, "Escape");
}

// How the program's standard descriptors are when it starts.
struct Descriptors {
    std::vector<int> closed;
    bool output_unread = false;  // standard output a pipe whose reader has gone
};

void PrintTo(const Descriptors& d, std::ostream* os)
{
    for (const int fd : d.closed) {
        *os << "closed " << fd << " ";
    }
    *os << (d.output_unread ? "output unread" : "");
}

// Started with standard input, output or error closed, as some launchers and service
// scripts start programs, or with a log reader that leaves (hello-raylib | head -1), it
// works as ever.
class ClosedDescriptors : public OnDisplay, public testing::WithParamInterface<Descriptors> {
  protected:
    void SetUp() override { start(GetParam().closed, GetParam().output_unread); }
};

TEST_P(ClosedDescriptors, WindowShowsKeysMoveTheSquareAndEscapeEndsIt)
{
    expect_each_key_moves_the_square();
    window_->tap(XK_Escape);
    expect_clean_exit(frame_limit, "Escape");
}

INSTANTIATE_TEST_SUITE_P(Started, ClosedDescriptors,
                         testing::Values(Descriptors{{0}}, Descriptors{{1}}, Descriptors{{2}}, Descriptors{{0, 1, 2}},
                                         Descriptors{{}, true}),
                         [](const auto& info) {
                             if (info.param.output_unread) {
                                 return std::string{"output_unread"};
                             }
                             std::string name = "closed";
                             for (const int fd : info.param.closed) {
                                 name += "_" + std::to_string(fd);
                             }
                             return name;
                         });

TEST_F(OnDisplayTimed, LostDisplayEndsTheProgramWithinASecondSayingSo)
{
    frames_.reset();  // it speaks to the server that goes
    display_->kill_server();
    const auto ending = program_->wait(seconds{1});
    ASSERT_TRUE(ending) << "still running a second after the X server went away";
    EXPECT_TRUE(ending->exited) << harness::describe(*ending);
    EXPECT_NE(ending->code, 0);
    // Xlib's words for it: "broken" where the last write met a closed socket, else the error
    // the last read met (Xvnc on Debian 13: error 11, the socket having nothing to read).
    EXPECT_THAT(
        program_->err(),
        testing::ContainsRegex("X connection to :[0-9]+ broken|fatal IO error [0-9]+ .* on X server \":[0-9]+\""));
}

TEST_F(OnDisplay, WindowDestroyedByAnotherProgramEndsItSayingSoInOneLine)
{
    frames_.reset();  // it watches the window that goes
    window_->destroy();
    const auto ending = program_->wait(5 * slow);
    ASSERT_TRUE(ending) << "still running after its window was destroyed";
    EXPECT_EQ(harness::describe(*ending), "exited with status 1");
    EXPECT_THAT(program_->err(),
                testing::MatchesRegex("hello-raylib: the window was destroyed by another program \\(the X server's "
                                      "error: Bad(Drawable|Window)[^\n]*\n"));
}

// Random presses and releases at a high rate, several keys held at once, for
// HELLO_STORM_SECONDS (5 by default). The movement keys lean towards the centre, so
// the square stays where it can be found.
TEST_F(OnDisplayTimed, KeyStormLeavesTheProgramSound)
{
    const char* seconds_setting = std::getenv("HELLO_STORM_SECONDS");
    const auto length = seconds{seconds_setting != nullptr ? std::atoi(seconds_setting) : 5};
    KeyStorm storm{12345};
    long events = 0;
    const std::size_t frames_before = frames_->count();
    Square last = start_;
    const auto end = Clock::now() + length;
    auto next_look = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= next_look) {
            const Square seen = look();
            EXPECT_EQ(seen.fault, "") << "mid-storm";
            if (seen.visible) {
                last = seen;
            }
            next_look = Clock::now() + milliseconds{100};
        }
        const KeyEvent event = storm.next(last);
        window_->key(event.keysym, event.down);
        ++events;
        std::this_thread::sleep_for(microseconds{500});
    }
    for (const unsigned long key : storm.held()) {
        window_->key(key, false);
        ++events;
    }
    frames_->during(Clock::now() + milliseconds{100});
    const auto frames = static_cast<long>(frames_->count() - frames_before);
    std::cout << "key storm: " << events << " key events over " << length.count() << " s, " << frames
              << " frames presented\n";
    RecordProperty("key_events", static_cast<int>(events));
    RecordProperty("frames", static_cast<int>(frames));

    ASSERT_FALSE(program_->wait(seconds{0})) << "the program ended during the storm: " << program_->err();
    Square after = settle();
    // Back into view, from the side it was seen on last, one axis at a time.
    for (int axis = 0; axis < 2 && !wholly_inside(after); ++axis) {
        const unsigned long back = key_back_into_view(after.visible ? after : last);
        after = hold_until({back}, [back](const Square& s) { return inside_along(back, s); });
    }
    EXPECT_EQ(after.fault, "");
    EXPECT_TRUE(on_grid(after)) << describe(after);
    const unsigned long key = after.x < expected::start_x ? XK_d : XK_a;
    const Square moved = hold_until_moved({key});
    EXPECT_NE(moved.x, after.x) << "no longer moves on a key";
    window_->tap(XK_Escape);
    expect_clean_exit(frame_limit, "Escape");
}

}  // namespace
