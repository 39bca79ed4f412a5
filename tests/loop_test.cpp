// The program's window loop: the real program, linked with the stand-in library,
// run as a child process with a script of frames.
#include "harness/process/program.hpp"
#include "harness/process/time_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

struct Outcome {
    int exit_status = -1;  // -1 unless the program exited by itself
    std::string out;
    std::string err;
    std::vector<std::string> calls;
};

// Runs the program with the stand-in's script in its environment.
Outcome run_program(const std::string& frames, bool window_ready = true)
{
    // A directory of this run's own: no file of an earlier run can be read as this one's.
    const harness::TemporaryDirectory dir{"hello-raylib-calls"};
    const fs::path log = dir.path() / "calls";
    harness::Program program{
        HELLO_FAKE_PROGRAM,
        {.environment = {"FAKE_RAYLIB_FRAMES=" + frames, std::string{"FAKE_RAYLIB_READY="} + (window_ready ? "1" : "0"),
                         "FAKE_RAYLIB_LOG=" + log.string()}}};
    Outcome run;
    if (const auto ending = program.wait(harness::time_limit(std::chrono::seconds{30})); ending && ending->exited) {
        run.exit_status = ending->code;
    }
    run.out = program.out();
    run.err = program.err();
    std::ifstream calls{log};
    for (std::string line; std::getline(calls, line);) {
        run.calls.push_back(line);
    }
    return run;
}

// "D*5 A" is five frames with D held and one with A.
std::string frames(std::initializer_list<std::pair<const char*, int>> runs)
{
    std::string out;
    for (const auto& [keys, count] : runs) {
        for (int i = 0; i < count; ++i) {
            out += keys;
            out += ' ';
        }
    }
    return out;
}

const std::vector<std::string> start_up = {"InitWindow 800 600 13:Hello, raylib", "IsWindowReady -> 1",
                                           "SetTargetFPS 60"};

// Where the square was drawn in each frame.
std::vector<std::pair<int, int>> drawn_at(const std::vector<std::string>& calls)
{
    std::vector<std::pair<int, int>> at;
    for (const std::string& call : calls) {
        int x = 0;
        int y = 0;
        if (std::sscanf(call.c_str(), "DrawRectangle %d %d 100 100 255 0 0 255", &x, &y) == 2) {
            at.emplace_back(x, y);
        }
    }
    return at;
}

TEST(Loop, StartsUpThenRunsEachFrameInOrderUntilTheCloseRequest)
{
    const Outcome run = run_program("- -");
    std::vector<std::string> expected = start_up;
    for (int frame = 0; frame < 2; ++frame) {
        expected.insert(expected.end(),
                        {"WindowShouldClose -> 0", "BeginDrawing", "ClearBackground 0 0 0 0", "IsKeyDown 87 -> 0",
                         "IsKeyDown 83 -> 0", "IsKeyDown 65 -> 0", "IsKeyDown 68 -> 0",
                         "DrawRectangle 400 300 100 100 255 0 0 255", "EndDrawing"});
    }
    expected.emplace_back("WindowShouldClose -> 1");
    EXPECT_THAT(run.calls, ElementsAreArray(expected));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(Loop, CloseRequestBeforeTheFirstFrameBeginsNone)
{
    const Outcome run = run_program("");
    std::vector<std::string> expected = start_up;
    expected.emplace_back("WindowShouldClose -> 1");
    EXPECT_THAT(run.calls, ElementsAreArray(expected));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out + run.err, "");
}

TEST(Loop, WindowThatCannotOpenEndsWithOneLineAndStatusOne)
{
    const Outcome run = run_program("- -", /*window_ready=*/false);
    EXPECT_THAT(run.calls, ElementsAre("InitWindow 800 600 13:Hello, raylib", "IsWindowReady -> 0"));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, testing::MatchesRegex("hello-raylib: could not open the window[^\n]*display[^\n]*\n"));
}

struct KeyCase {
    const char* held;
    std::vector<int> queried;  // key codes asked about, in order
    int x;
    int y;
};

// Every combination of W, S, A and D: the first held in that order acts alone,
// and the keys after it are not asked about.
const std::vector<KeyCase> key_cases = {
    {"-", {87, 83, 65, 68}, 400, 300},
    {"D", {87, 83, 65, 68}, 410, 300},
    {"A", {87, 83, 65}, 390, 300},
    {"AD", {87, 83, 65}, 390, 300},
    {"S", {87, 83}, 400, 310},
    {"SD", {87, 83}, 400, 310},
    {"SA", {87, 83}, 400, 310},
    {"SAD", {87, 83}, 400, 310},
    {"W", {87}, 400, 290},
    {"WD", {87}, 400, 290},
    {"WA", {87}, 400, 290},
    {"WAD", {87}, 400, 290},
    {"WS", {87}, 400, 290},
    {"WSD", {87}, 400, 290},
    {"WSA", {87}, 400, 290},
    {"WSAD", {87}, 400, 290},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "held " << c.held; }

class KeyCombination : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCombination, FirstHeldKeyInOrderMovesTheSquareTenPixels)
{
    const KeyCase& c = GetParam();
    const Outcome run = run_program(c.held);
    std::vector<std::string> expected = start_up;
    expected.insert(expected.end(), {"WindowShouldClose -> 0", "BeginDrawing", "ClearBackground 0 0 0 0"});
    // The last key asked about is the one held, if any is.
    for (std::size_t i = 0; i < c.queried.size(); ++i) {
        const bool held = i + 1 == c.queried.size() && std::string{c.held} != "-";
        expected.push_back("IsKeyDown " + std::to_string(c.queried[i]) + (held ? " -> 1" : " -> 0"));
    }
    expected.push_back("DrawRectangle " + std::to_string(c.x) + ' ' + std::to_string(c.y) + " 100 100 255 0 0 255");
    expected.insert(expected.end(), {"EndDrawing", "WindowShouldClose -> 1"});
    EXPECT_THAT(run.calls, ElementsAreArray(expected)) << "held: " << c.held;
    EXPECT_EQ(run.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(AllSixteen, KeyCombination, testing::ValuesIn(key_cases), [](const auto& info) {
    return std::string{info.param.held} == "-" ? "none" : info.param.held;
});

struct Sequence {
    const char* name;
    std::string frames;
    std::pair<int, int> last_drawn_at;
};

// Positions wrap as unsigned values and are drawn as signed ones, so the square
// moves past the top or left edge to negative coordinates and comes back.
const std::vector<Sequence> sequences = {
    {"no key", frames({{"-", 3}}), {400, 300}},
    {"5 D", frames({{"D", 5}}), {450, 300}},
    {"40 D: wholly past the right edge", frames({{"D", 40}}), {800, 300}},
    {"40 D then 40 A", frames({{"D", 40}, {"A", 40}}), {400, 300}},
    {"30 S: wholly below the bottom edge", frames({{"S", 30}}), {400, 600}},
    {"30 W: touching the top edge", frames({{"W", 30}}), {400, 0}},
    {"31 W: past the top edge", frames({{"W", 31}}), {400, -10}},
    {"31 W then 1 S: back", frames({{"W", 31}, {"S", 1}}), {400, 0}},
    {"41 A: past the left edge", frames({{"A", 41}}), {-10, 300}},
    {"70 W then 70 S: far out and back", frames({{"W", 70}, {"S", 70}}), {400, 300}},
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class MovementSequence : public testing::TestWithParam<Sequence> {};

TEST_P(MovementSequence, EndsWhereTheStepsAddUpTo)
{
    const Sequence& s = GetParam();
    const Outcome run = run_program(s.frames);
    const auto at = drawn_at(run.calls);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.back(), s.last_drawn_at) << s.name;
    // A frame with a key held moves the square by one step, never a jump.
    std::istringstream held{s.frames};
    std::pair<int, int> before{400, 300};
    for (const auto& now : at) {
        std::string keys;
        held >> keys;
        const int moved = std::abs(now.first - before.first) + std::abs(now.second - before.second);
        EXPECT_EQ(moved, keys == "-" ? 0 : 10) << s.name;
        before = now;
    }
    EXPECT_EQ(run.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, MovementSequence, testing::ValuesIn(sequences), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
});

}  // namespace
