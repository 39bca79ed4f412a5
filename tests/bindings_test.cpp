// The bindings, called directly, over the stand-in library.
#include "bindings.hpp"
#include "tests/fake_raylib.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

namespace {

using testing::ElementsAre;

TEST(Bindings, TitleReachesTheLibraryAsItsCharactersAndOneNul)
{
    fake::play({});
    bindings::init_window(800, 600, "Hello, raylib");
    // A view that is not NUL-terminated where it ends: the binding must copy it.
    bindings::init_window(1, 2, std::string_view{"Hello, raylib and more", 13});
    // The number before the colon matches the title's 13 characters, so reading on into " and
    // more" would change the second entry.
    EXPECT_THAT(fake::calls(), ElementsAre("InitWindow 800 600 13:Hello, raylib", "InitWindow 1 2 13:Hello, raylib"));
}

TEST(BindingsDeathTest, TitleHoldingNulStopsBeforeTheLibrary)
{
    fake::play({});
    // The statement runs in a child process, whose recorded calls the parent can't see; echoing
    // them to stderr lets the matcher rule out InitWindow. The explicit length 12 keeps the NUL
    // inside the view, where a plain literal would end at "Hello".
    EXPECT_EXIT(
        {
            fake::echo_calls_to_stderr();
            bindings::init_window(800, 600, std::string_view{"Hello\0raylib", 12});
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::MatchesRegex("hello-raylib: [^\n]*NUL[^\n]*\n"),
                       testing::Not(testing::HasSubstr("InitWindow"))));
}

TEST(Bindings, KeyCodesAreWidenedWithoutSign)
{
    // The escape ends at W, which is no hex digit, so this one frame holds two keys: byte 0xC8 and
    // W. Where char is signed, that byte reads as -56 and matches 200 only if widened through
    // unsigned char.
    fake::play({.frames = {"\xC8W"}});
    EXPECT_TRUE(bindings::is_key_down(200));
    EXPECT_TRUE(bindings::is_key_down('W'));
    EXPECT_FALSE(bindings::is_key_down('S'));
    EXPECT_THAT(fake::calls(), ElementsAre("IsKeyDown 200 -> 1", "IsKeyDown 87 -> 1", "IsKeyDown 83 -> 0"));
}

TEST(Bindings, ColoursAndRectanglesReachTheLibraryUnchanged)
{
    fake::play({});
    bindings::clear_background({1, 2, 3, 4});
    // Distinct values expose swapped arguments, and the negative x must keep its sign.
    bindings::draw_rect(-10, 20, 30, 40, {255, 0, 128, 255});
    EXPECT_THAT(fake::calls(), ElementsAre("ClearBackground 1 2 3 4", "DrawRectangle -10 20 30 40 255 0 128 255"));
}

TEST(Bindings, LibraryAnswersAreReturned)
{
    fake::play({.frames = {""}, .window_ready = false});
    EXPECT_FALSE(bindings::is_window_ready());
    EXPECT_FALSE(bindings::window_should_close());
    bindings::begin_drawing();
    bindings::end_drawing();
    // The script's single frame, with no keys held, is used up by end_drawing(), so the same
    // question now gets the opposite answer.
    EXPECT_TRUE(bindings::window_should_close());
    bindings::set_target_fps(60);
    EXPECT_THAT(fake::calls(), ElementsAre("IsWindowReady -> 0", "WindowShouldClose -> 0", "BeginDrawing", "EndDrawing",
                                           "WindowShouldClose -> 1", "SetTargetFPS 60"));
}

}  // namespace
