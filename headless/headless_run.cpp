// Runs the program where there is no display: on a private Xvfb, holds D and then S
// for a moment, saves a screenshot of the window after each step, ends the program
// with Escape and reports how it ended. Exits 0 when all of that worked.
//
//   headless-run PROGRAM OUTPUT_DIR
#include "expected/find_square.hpp"
#include "harness/harness.hpp"

#include <X11/keysym.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

using std::chrono::seconds;

namespace {

namespace fs = std::filesystem;

int fail(const std::string& what)
{
    std::cerr << "error: " << what << "\n";
    return 1;
}

// The frame to save: the first that shows the square, or, `at_rest`, the first after the
// square has stayed put over two frames; nothing when the window cannot be read.
std::optional<harness::Frame> settled_frame(harness::PresentedFrames& frames, const harness::ClientWindow& window,
                                            bool at_rest)
{
    auto frame = frames.grab(window);
    if (!frame) {
        return std::nullopt;
    }
    expected::Square square = expected::find_square(frame->image);
    std::size_t since = frame->presented;
    while ((at_rest ? frame->presented < since + 2 : !square.visible) &&
           frames.wait_past(frame->presented, harness::time_limit(seconds{10}))) {
        auto next = frames.grab(window);
        if (!next) {
            return std::nullopt;
        }
        frame = std::move(next);
        const expected::Square now = expected::find_square(frame->image);
        if (now.x != square.x || now.y != square.y || now.visible != square.visible) {
            since = frame->presented;
        }
        square = now;
    }
    return frame;
}

int run(const fs::path& program_path, const fs::path& out_dir)
{
    harness::VirtualDisplay display;
    std::cout << "==> virtual X server on display " << display.name() << "\n";
    harness::Program program{program_path, {.display = display.name()}};
    const auto window =
        harness::wait_for_window(display.connection(), expected::title, harness::time_limit(seconds{30}), &program);
    if (!window) {
        return fail("the program's window did not appear: " + program.report());
    }
    window->focus();

    // The first frame showing the square, then one after each key is held for 15 frames,
    // once the square has stayed put over two frames.
    harness::PresentedFrames frames{display.connection(), window->id()};
    std::string not_saved;  // the first screenshot that could not be written, and why
    const auto shot = [&](const std::string& name, bool at_rest) {
        const auto frame = settled_frame(frames, *window, at_rest);
        if (!frame) {
            return false;
        }
        const fs::path path = out_dir / ("hello-raylib-" + name + ".png");
        if (!harness::save_png(frame->image, path)) {
            if (not_saved.empty()) {
                not_saved = path.string() + ": " + std::strerror(errno) +
                            (errno == ENOSPC ? "; free some space and run again" : "; check that folder and run again");
            }
            return false;
        }
        const expected::Square square = expected::find_square(frame->image);
        std::cout << "    " << path.string() << "  (square at " << square.x << ", " << square.y << ")\n";
        return true;
    };
    std::cout << "==> screenshots\n";
    bool saved = shot("1-start", false);
    for (const auto& [key, name] : {std::pair{XK_d, "2-after-D"}, std::pair{XK_s, "3-after-S"}}) {
        window->key(key, true);
        frames.wait_past(frames.count() + 14, harness::time_limit(seconds{10}));
        window->key(key, false);
        saved = shot(name, true) && saved;
    }
    if (!not_saved.empty()) {
        return fail("could not save the screenshot " + not_saved);
    }
    if (!saved) {
        return fail("could not read the window to take its screenshots");
    }

    window->tap(XK_Escape);
    const auto ending = program.wait(harness::time_limit(seconds{5}));
    if (!ending) {
        return fail("the program still runs 5 s after Escape");
    }
    if (!ending->exited) {
        return fail("the program was " + harness::describe(*ending));
    }
    std::cout << "==> Escape pressed; the program exited with status " << ending->code << "\n";
    return ending->code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Each line out as it is written, so that it keeps its place among the error lines.
    std::cout << std::unitbuf;
    if (argc != 3) {
        std::cerr << "usage: headless-run PROGRAM OUTPUT_DIR\n";
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
