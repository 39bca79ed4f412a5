// The scripted stand-in for the raylib C library; see fake_raylib.hpp.
#include "tests/fake_raylib.hpp"

#include <raylib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fake {
namespace {

// Frames allowed past the close request before a runaway loop is stopped.
constexpr std::size_t runaway_frames = 10;

// The one record all the library functions below share. `frame` counts the EndDrawing calls since
// the start or the last play(), and is also the index into `script.frames`. Nothing locks it, so
// calls must come from one thread at a time.
struct State {
    Script script;
    std::size_t frame = 0;
    std::vector<std::string> calls;
    std::FILE* log = nullptr;
    bool echo = false;
};

Script script_from_environment()
{
    Script script;
    if (const char* frames = std::getenv("FAKE_RAYLIB_FRAMES")) {
        std::istringstream words{frames};
        // Words split on whitespace, so a frame without keys needs its "-": "D - WA" gives the
        // frames "D", "" and "WA". An unset or empty variable gives no frames, and the first
        // WindowShouldClose then answers 1.
        for (std::string word; words >> word;) {
            script.frames.push_back(word == "-" ? "" : word);
        }
    }
    const char* ready = std::getenv("FAKE_RAYLIB_READY");
    script.window_ready = ready == nullptr || std::strcmp(ready, "0") != 0;
    return script;
}

State& state()
{
    // Built once, on first use: a later change to the environment has no effect.
    static State s = [] {
        State fresh;
        fresh.script = script_from_environment();
        if (const char* path = std::getenv("FAKE_RAYLIB_LOG")) {
            fresh.log = std::fopen(path, "a");
            if (fresh.log != nullptr) {
                // Line buffering hands each line over at its newline, so the record survives the
                // _exit in EndDrawing, which flushes no stdio buffer.
                std::setvbuf(fresh.log, nullptr, _IOLBF, 0);
            }
        }
        return fresh;
    }();
    return s;
}

void record(std::string call)
{
    State& s = state();
    if (s.log != nullptr) {
        std::fprintf(s.log, "%s\n", call.c_str());
    }
    if (s.echo) {
        std::fprintf(stderr, "fake raylib: %s\n", call.c_str());
    }
    // Comes last because the move empties `call`, which the writes above still read.
    s.calls.push_back(std::move(call));
}

bool answer(std::string call, bool result)
{
    record(std::move(call) + (result ? " -> 1" : " -> 0"));
    return result;
}

std::string colour(Color c)
{
    return std::to_string(c.r) + ' ' + std::to_string(c.g) + ' ' + std::to_string(c.b) + ' ' + std::to_string(c.a);
}

}  // namespace

// Leaves the log and the echo setting as they are. A reference from calls() sees the record
// emptied here.
void play(Script script)
{
    State& s = state();
    s.script = std::move(script);
    s.frame = 0;
    s.calls.clear();
}

const std::vector<std::string>& calls() { return state().calls; }

void echo_calls_to_stderr() { state().echo = true; }

}  // namespace fake

// The library's C functions, as the program's bindings call them.
extern "C" {

void InitWindow(int width, int height, const char* title)
{
    // The title's length as the library sees it, up to its terminating NUL.
    fake::record("InitWindow " + std::to_string(width) + ' ' + std::to_string(height) + ' ' +
                 std::to_string(std::strlen(title)) + ':' + title);
}

bool IsWindowReady(void) { return fake::answer("IsWindowReady", fake::state().script.window_ready); }

void SetTargetFPS(int fps) { fake::record("SetTargetFPS " + std::to_string(fps)); }

bool WindowShouldClose(void)
{
    const fake::State& s = fake::state();
    // Asking does not advance the frame. With two frames the answer is 0 until the second
    // EndDrawing, then 1.
    return fake::answer("WindowShouldClose", s.frame >= s.script.frames.size());
}

void BeginDrawing(void) { fake::record("BeginDrawing"); }

void EndDrawing(void)
{
    fake::record("EndDrawing");
    fake::State& s = fake::state();
    ++s.frame;
    // With two scripted frames, the 13th EndDrawing ends the process with status 3.
    if (s.frame > s.script.frames.size() + fake::runaway_frames) {
        fake::record("stopped: frames go on past the close request");
        _exit(3);
    }
}

void ClearBackground(Color color) { fake::record("ClearBackground " + fake::colour(color)); }

void DrawRectangle(int posX, int posY, int width, int height, Color color)
{
    fake::record("DrawRectangle " + std::to_string(posX) + ' ' + std::to_string(posY) + ' ' + std::to_string(width) +
                 ' ' + std::to_string(height) + ' ' + fake::colour(color));
}

bool IsKeyDown(int key)
{
    const fake::State& s = fake::state();
    // The frame check must precede the index, as frames may run past the script. The key range
    // keeps the cast from wrapping: 343 would otherwise match 'W' (87).
    const bool held = s.frame < s.script.frames.size() && key >= 0 && key <= 255 &&
                      s.script.frames[s.frame].find(static_cast<char>(key)) != std::string::npos;
    return fake::answer("IsKeyDown " + std::to_string(key), held);
}

}  // extern "C"
