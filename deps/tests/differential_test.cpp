// Our build of raylib against the stock one: the same scenes, built against each, on
// private Xvfbs; every frame's pixels and OpenGL state must be the same. Scenes that also
// call OpenGL directly are compared and reported, not held to it. The differences our
// build makes on purpose are held to exactly what they are: keys tapped between two
// frames, and under a compositor on screens of 30 and 16 bits an opaque visual.
#include "deps/tests/scenes.h"
#include "desktops/compositor.hpp"
#include "desktops/window_manager.hpp"
#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Whether this runs under another architecture's emulation, as "the kernel's ARCH, ours
// ARCH": qemu's user mode answers uname with the architecture it emulates, while the
// kernel still names its own.
std::optional<std::string> emulated()
{
    utsname names{};
    std::string kernel;
    if (uname(&names) != 0 || !std::getline(std::ifstream{"/proc/sys/kernel/arch"}, kernel)) {
        return std::nullopt;
    }
    const std::string ours{static_cast<const char*>(names.machine)};
    if (kernel == ours) {
        return std::nullopt;
    }
    return "the kernel's " + kernel + ", ours " + ours;
}

struct Scene {
    std::string name;
    bool raw = false;    // also calls OpenGL directly
    bool key = false;    // needs keys tapped, so runs alone in a test of its own
    bool alone = false;  // opens windows of its own, so is left out of "all"
};

// The screen the scenes run on.
struct Screen {
    int depth = 24;
    bool composited = false;  // with xcompmgr running
    // The window manager running, if any; given, if empty, for GCC's -Wmissing-field-initializers.
    std::string manager = {};  // NOLINT(readability-redundant-member-init)
};

// The two builds' runs of one mode, each to its end.
struct Runs {
    std::unique_ptr<harness::Program> ours;
    std::unique_ptr<harness::Program> stock;
    // Why the two cannot be compared on this machine, when they cannot.
    std::optional<std::string> not_comparable;
};

class Differential : public ::testing::Test {
  protected:
    Differential() : Differential(Screen{}) {}
    explicit Differential(const Screen& screen) : screen_(screen)
    {
        if (!screen.manager.empty()) {
            manager_ = std::make_unique<harness::WindowManager>(screen.manager);
        } else if (screen.composited) {
            compositor_ = std::make_unique<harness::Compositor>(screen.depth);
        } else {
            display_ = std::make_unique<harness::VirtualDisplay>(1024, 768, std::vector<std::string>{}, screen.depth);
        }
    }

    harness::VirtualDisplay& display()
    {
        if (manager_) {
            return manager_->display();
        }
        return compositor_ ? compositor_->display() : *display_;
    }

    // Both builds run with `arguments`, one after the other. When both are killed by the
    // same signal the driver or the machine failed, not a patch, and so when only ours is,
    // on a visual the stock build dies on too; and when either is, with multisampling under
    // another architecture's emulation (on qemu, llvmpipe's multisampling was killed by
    // SIGSEGV in both builds on 24- and 30-bit screens, and in ours alone on a visual
    // that had passed in both a screen before). That is said, for the test to be skipped.
    // Any other failure fails it.
    Runs run(const std::vector<std::string>& arguments)
    {
        Runs runs{run_one(HELLO_SCENES_OURS, arguments), run_one(HELLO_SCENES_STOCK, arguments), std::nullopt};
        const auto ours = runs.ours->wait(harness::Clock::duration::zero());
        const auto stock = runs.stock->wait(harness::Clock::duration::zero());
        if (ours && stock && !ours->exited && !stock->exited && ours->signal == stock->signal) {
            runs.not_comparable =
                "both builds were " + harness::describe(*ours) + " running \"" + arguments.front() +
                "\", so the driver or the machine failed, not our patches; ours: " + runs.ours->report();
            return runs;
        }
        const bool multisampled = std::ranges::find(arguments, "--msaa") != arguments.end();
        const auto emulation = multisampled ? emulated() : std::nullopt;
        if (ours && stock && emulation && (!ours->exited || !stock->exited)) {
            const auto& killed = ours->exited ? *stock : *ours;
            runs.not_comparable = std::string{ours->exited ? "the stock build" : "ours"} + " was " +
                                  harness::describe(killed) + " running \"" + arguments.front() +
                                  "\" with multisampling, under emulation (" + *emulation +
                                  "), where llvmpipe's multisampling is killed at random in both builds: not held "
                                  "against our patches; ours: " +
                                  runs.ours->report();
            return runs;
        }
        if (ours && stock && !ours->exited && stock->exited && stock->code == 0 && picks_other_visual()) {
            // Ours has the opaque visual here that the stock build takes on a bare screen of
            // this depth: if the stock build dies the same way there, the visual's driver failed.
            harness::VirtualDisplay bare{1024, 768, {}, screen_.depth};
            harness::Program there{HELLO_SCENES_STOCK, {.arguments = arguments, .display = bare.name()}};
            const auto ending = there.wait(harness::time_limit(120s));
            if (ending && !ending->exited && ending->signal == ours->signal) {
                runs.not_comparable = "ours was " + harness::describe(*ours) + " running \"" + arguments.front() +
                                      "\" on its opaque visual, and the stock build is too on a bare screen of " +
                                      std::to_string(screen_.depth) +
                                      " bits, where it takes that visual: the driver failed, not our patches; ours: " +
                                      runs.ours->report();
                return runs;
            }
        }
        EXPECT_TRUE(ours && ours->exited && ours->code == 0) << "ours: " << runs.ours->report();
        EXPECT_TRUE(stock && stock->exited && stock->code == 0) << "stock: " << runs.stock->report();
        return runs;
    }

    static std::vector<Scene> scenes()
    {
        harness::Program list{HELLO_SCENES_OURS, {.arguments = {"--list"}}};
        const auto ending = list.wait(harness::time_limit(10s));
        EXPECT_TRUE(ending && ending->exited && ending->code == 0) << list.report();
        std::vector<Scene> found;
        std::istringstream lines{list.out()};
        for (std::string line; std::getline(lines, line);) {
            const std::string name = line.substr(0, line.find(' '));
            const auto has = [&](const char* word) { return line.find(word) != std::string::npos; };
            found.push_back({name, has(SCENES_RAW), has(SCENES_KEY), has(SCENES_ALONE)});
        }
        return found;
    }

    // The scenes that need no key, which run alone.
    static std::vector<Scene> keyless_scenes()
    {
        std::vector<Scene> found = scenes();
        std::erase_if(found, [](const Scene& scene) { return scene.key; });
        return found;
    }

    // The scenes "all" runs, one after another in one window.
    static std::vector<Scene> scenes_of_all()
    {
        std::vector<Scene> found = keyless_scenes();
        std::erase_if(found, [](const Scene& scene) { return scene.alone; });
        return found;
    }

    // Runs the scene `scene` in `executable`: each time it asks, the keys it names are
    // tapped (pressed and released at once), in order, into its focused window, and it is
    // told so. To its end.
    std::unique_ptr<harness::Program> run_tapped(const char* executable, const std::string& scene)
    {
        auto program = std::make_unique<harness::Program>(
            executable, harness::ProgramOptions{.arguments = {scene}, .display = display().name()});
        const auto window =
            harness::wait_for_window(display().connection(), "scenes", harness::time_limit(30s), program.get());
        EXPECT_TRUE(window) << program->report();
        if (window) {
            window->focus();
            int answered = 0;
            const auto deadline = harness::Clock::now() + harness::time_limit(60s);
            std::optional<std::vector<KeyRequest>> keys;
            while (program->wait_for_output(deadline - harness::Clock::now(), [&](const std::string& out) {
                return (keys = requested_keys(out, answered + 1)).has_value();
            })) {
                if (!keys) {
                    break;
                }
                send(*window, *keys);
                std::ofstream{program->work_dir() / (SCENES_TAPPED + std::to_string(++answered))};
            }
        }
        program->wait(harness::time_limit(120s));
        return program;
    }

    // Whether our build takes another visual than the stock one here: under a compositor
    // on a screen where no visual is opaque with 8 bits of alpha.
    [[nodiscard]] bool picks_other_visual() const { return screen_.composited && screen_.depth != 24; }

  private:
    // A key of a scene's request: tapped, or only pressed ("KEYSYM/down") or released ("/up").
    struct KeyRequest {
        unsigned long keysym;
        std::string how;
    };

    // Sends the keys in order; a key pressed and not released is held for 1.5 s, the X
    // server repeating it all the while (after its delay of 660 ms, 25 times a second).
    static void send(const harness::ClientWindow& window, const std::vector<KeyRequest>& keys)
    {
        bool held = false;
        for (const KeyRequest& key : keys) {
            if (key.how == "tap") {
                window.tap_in_turn({key.keysym}, 2);
            } else {
                window.press({key.keysym}, key.how == "down");
                held = held || key.how == "down";
            }
        }
        if (held) {
            std::this_thread::sleep_for(1500ms);
        }
    }

    // The keys of the scene's request number `request` ("tap N KEYSYM..."), once it is made.
    static std::optional<std::vector<KeyRequest>> requested_keys(const std::string& out, int request)
    {
        std::istringstream lines{out};
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words{line};
            std::string word;
            int number = 0;
            if (!(words >> word >> number) || word != SCENES_TAP || number != request) {
                continue;
            }
            std::vector<KeyRequest> keys;
            while (words >> word) {
                const auto slash = word.find('/');
                keys.push_back({XStringToKeysym(word.substr(0, slash).c_str()),
                                slash == std::string::npos ? "tap" : word.substr(slash + 1)});
            }
            return keys;
        }
        return std::nullopt;
    }

    std::unique_ptr<harness::Program> run_one(const char* executable, const std::vector<std::string>& arguments)
    {
        auto program = std::make_unique<harness::Program>(
            executable, harness::ProgramOptions{.arguments = arguments, .display = display().name()});
        program->wait(harness::time_limit(120s));
        return program;
    }

    Screen screen_;
    std::unique_ptr<harness::VirtualDisplay> display_;
    std::unique_ptr<harness::Compositor> compositor_;
    std::unique_ptr<harness::WindowManager> manager_;
};

// On the screen it is given.
class DifferentialOnScreen : public Differential, public ::testing::WithParamInterface<Screen> {
  protected:
    DifferentialOnScreen() : Differential(GetParam()) {}
};

// The first piece of OpenGL state that differs, or nothing; also reads the frame's size.
std::optional<std::string> state_difference(const std::string& ours, const std::string& stock, int& width, int& height)
{
    std::istringstream in_ours{ours};
    std::istringstream in_stock{stock};
    for (std::string a, b; std::getline(in_stock, b);) {
        std::getline(in_ours, a);
        if (b.starts_with("size ")) {
            std::istringstream{b.substr(5)} >> width >> height;
        }
        if (a != b) {
            std::string said = "OpenGL state \"";
            said += a;
            said += "\" where the stock build has \"";
            said += b;
            return said + "\"";
        }
    }
    return std::nullopt;
}

// One pixel as the scenes write it.
struct Rgba {
    std::array<unsigned char, 4> channels;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// "255,0,0,255", for the frame comparison.
std::string channels(const Rgba& pixel)
{
    std::string out;
    for (const unsigned char channel : pixel.channels) {
        out += (out.empty() ? "" : ",") + std::to_string(channel);
    }
    return out;
}

// The pixels, row by row from the top left; the data is bottom row first.
std::vector<Rgba> top_down(const std::string& data, int width)
{
    if (width <= 0) {
        return {};
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<Rgba> pixels(data.size() / 4);
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4) {
        const std::size_t from_top = ((data.size() / row - 1 - at / row) * row) + (at % row);
        std::memcpy(pixels[from_top / 4].channels.data(), data.data() + at, 4);
    }
    return pixels;
}

// The first pixel that differs, named from the top left, and how many do; or nothing.
std::optional<std::string> pixel_difference(const std::string& ours, const std::string& stock, int width, int height)
{
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (width <= 0 || ours.size() != size || stock.size() != size) {
        return "pixel data of other sizes";
    }
    return harness::difference(top_down(ours, width), top_down(stock, width), width, "the stock build");
}

// Both frames as PNG images (without their alpha), named by the OpenGL path, the scene
// and the frame, and "ours" or "stock"; false when they could not be written.
bool save_both(const std::string& ours, const std::string& stock, int width, int height, const std::string& stem)
{
    const char* path = std::getenv("HELLO_E2E_OPENGL");
    std::string name = std::string{path != nullptr ? path : "default"} + "-" + stem;
    std::ranges::replace(name, ' ', '-');
    bool saved = true;
    for (const auto& [build, data] : {std::pair{"ours", &ours}, std::pair{"stock", &stock}}) {
        harness::Image image{.width = width, .height = height, .pixels = {}};
        for (const Rgba& pixel : top_down(*data, width)) {
            image.pixels.push_back({pixel.channels[0], pixel.channels[1], pixel.channels[2]});
        }
        saved = harness::save_png(image, fs::path{HELLO_LIBRARY_FRAMES} / (name + "." + build + ".png")) && saved;
    }
    return saved;
}

// The line of `state` that begins with `prefix`, taken out of it; empty when none does.
std::string take_line(std::string& state, const std::string& prefix)
{
    const auto at = state.starts_with(prefix) ? 0 : state.find("\n" + prefix);
    if (at == std::string::npos) {
        return "";
    }
    const auto begin = state.starts_with(prefix) ? 0 : at + 1;
    const auto end = state.find('\n', begin);
    std::string line = state.substr(begin, end - begin);
    state.erase(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
    return line;
}

// The framebuffers our build takes under a compositor on screens that offer no opaque
// visual with 8 bits of alpha: 30 bits and 16.
bool is_documented_opaque_visual(const std::string& color_bits)
{
    return color_bits == "color bits 10 10 10 2" || color_bits == "color bits 5 6 5 0";
}

// How one scene's frames in the two builds compare.
struct Comparison {
    std::optional<std::string> difference;  // the first, or nothing
    // Where `visual_may_differ` and our build's window has a framebuffer of its own:
    // "color bits ... where the stock build has ...", the state's one other difference.
    std::optional<std::string> visual;
};

// Compares the two runs' frames of one scene. Where `visual_may_differ`, a framebuffer of
// other colour bits is said in `visual` rather than in the difference, and the pixels it
// gives are then not held either.
Comparison compare(const fs::path& ours, const fs::path& stock, const std::string& scene,
                   bool visual_may_differ = false)
{
    Comparison result;
    for (int frame = 0;; ++frame) {
        const std::string stem = scene + "-" + std::to_string(frame);
        const std::string name = "frame " + std::to_string(frame);
        const bool in_ours = fs::exists(ours / (stem + ".rgba"));
        const bool in_stock = fs::exists(stock / (stem + ".rgba"));
        if (!in_ours && !in_stock) {
            if (frame == 0) {
                result.difference = "no frames were written";
            }
            return result;
        }
        if (in_ours != in_stock) {
            result.difference = name + " was written by one build only";
            return result;
        }
        std::string ours_state = harness::read_whole(ours / (stem + ".state"));
        std::string stock_state = harness::read_whole(stock / (stem + ".state"));
        if (visual_may_differ) {
            const std::string ours_bits = take_line(ours_state, "color bits ");
            const std::string stock_bits = take_line(stock_state, "color bits ");
            if (ours_bits != stock_bits) {
                result.visual = ours_bits;
                *result.visual += " where the stock build has " + stock_bits;
                // Another visual is another config; where the bits are the same, so is it.
                take_line(ours_state, "framebuffer config ");
                take_line(stock_state, "framebuffer config ");
            }
        }
        int width = 0;
        int height = 0;
        auto differs = state_difference(ours_state, stock_state, width, height);
        if (!differs && !result.visual) {
            const std::string ours_data = harness::read_whole(ours / (stem + ".rgba"));
            const std::string stock_data = harness::read_whole(stock / (stem + ".rgba"));
            differs = pixel_difference(ours_data, stock_data, width, height);
            if (differs && save_both(ours_data, stock_data, width, height, stem)) {
                *differs += " (both saved in " + std::string{HELLO_LIBRARY_FRAMES} + ")";
            }
        }
        if (differs) {
            result.difference = name + ": " + *differs;
            return result;
        }
    }
}

// The first difference between the two runs' frames of one scene, or nothing.
std::optional<std::string> difference(const fs::path& ours, const fs::path& stock, const std::string& scene)
{
    return compare(ours, stock, scene).difference;
}

// Holds each raylib-only scene to the rule; says what a raw one shows. Where
// `visual_may_differ`, a scene drawn into a framebuffer of other colour bits is held to
// those being the documented ones, and the same but for them and what they draw.
void expect_same(const std::vector<Scene>& scenes, const fs::path& ours, const fs::path& stock,
                 bool visual_may_differ = false)
{
    for (const Scene& scene : scenes) {
        const Comparison comparison = compare(ours, stock, scene.name, visual_may_differ);
        if (comparison.visual) {
            std::cout << scene.name << " (a framebuffer of its own: " << *comparison.visual << ")\n";
            const std::string ours_bits = comparison.visual->substr(0, comparison.visual->find(" where"));
            EXPECT_TRUE(is_documented_opaque_visual(ours_bits)) << scene.name << ": " << *comparison.visual;
        }
        if (scene.raw) {
            std::cout << scene.name << " (calls OpenGL directly): " << comparison.difference.value_or("the same")
                      << "\n";
        } else {
            EXPECT_EQ(comparison.difference.value_or("the same"), "the same") << scene.name;
        }
    }
}

TEST_F(Differential, EachSceneAloneInAWindowOfItsOwn)
{
    const auto all = keyless_scenes();
    ASSERT_FALSE(all.empty());
    std::string not_compared;
    for (const Scene& scene : all) {
        const auto runs = run({scene.name});
        if (runs.not_comparable) {
            not_compared += "\n" + *runs.not_comparable;
        } else {
            expect_same({scene}, runs.ours->work_dir(), runs.stock->work_dir());
        }
    }
    if (!not_compared.empty()) {
        GTEST_SKIP() << "the other scenes were compared;" << not_compared;
    }
}

TEST_F(Differential, AllScenesInOneWindow)
{
    const auto runs = run({"all"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(scenes_of_all(), runs.ours->work_dir(), runs.stock->work_dir());
}

TEST_F(Differential, AllScenesInOneWindowWithMultisampling)
{
    const auto runs = run({"all", "--msaa"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(scenes_of_all(), runs.ours->work_dir(), runs.stock->work_dir());
}

// Every scene of "all" on screens of 30 and 16 bits, and of 24, 30 and 16 under a
// compositor. Where no compositor runs all is as in the stock build, visual and pixels.
// Under one, at 24 bits too; at 30 and 16, where no opaque visual keeps 8 bits of alpha,
// our build's window may have an opaque one of other bits where the stock build's would
// show the desktop through: its colour bits are then the one difference in state, and
// what they draw is said, not held.
TEST_P(DifferentialOnScreen, AllScenesInOneWindow)
{
    const auto runs = run({"all"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(scenes_of_all(), runs.ours->work_dir(), runs.stock->work_dir(), picks_other_visual());
}

TEST_P(DifferentialOnScreen, AllScenesInOneWindowWithMultisampling)
{
    const auto runs = run({"all", "--msaa"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(scenes_of_all(), runs.ours->work_dir(), runs.stock->work_dir(), picks_other_visual());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DifferentialOnScreen,
    ::testing::Values(Screen{.depth = 30}, Screen{.depth = 16}, Screen{.depth = 24, .composited = true},
                      Screen{.depth = 30, .composited = true}, Screen{.depth = 16, .composited = true}),
    [](const auto& info) {
        return std::to_string(info.param.depth) + "_bits" + (info.param.composited ? "_under_xcompmgr" : "");
    });

// The key lines of one frame's state, "key D down 1 pressed 1 released 0" and the like,
// taken out of it.
std::vector<std::string> take_key_lines(std::string& state)
{
    std::vector<std::string> lines;
    for (const char* key : {"key D ", "key A ", "key Caps Lock "}) {
        lines.push_back(take_line(state, key));
    }
    return lines;
}

// The key lines of a frame where D and A read as given: "down" or "pressed" (down, and
// pressed in that frame), "released" or "up".
std::vector<std::string> key_lines(const std::string& d, const std::string& a)
{
    const auto line = [](const std::string& key, const std::string& state) {
        const bool down = state == "down" || state == "pressed";
        return "key " + key + " down " + (down ? "1" : "0") + " pressed " + (state == "pressed" ? "1" : "0") +
               " released " + (state == "released" ? "1" : "0");
    };
    return {line("D", d), line("A", a), "key Caps Lock down 0 pressed 0 released 0"};
}

// The frame after whose poll our build first has D pressed: 1, or 2 through EGL, where the
// poll after frame 2 is the one that sees keys tapped while frame 1 is drawn.
int first_pressed(const fs::path& ours, const std::string& scene)
{
    for (const int frame : {1, 2}) {
        std::string state = harness::read_whole(ours / (scene + "-" + std::to_string(frame) + ".state"));
        if (take_line(state, "key D ") == "key D down 1 pressed 1 released 0") {
            return frame;
        }
    }
    return 1;
}

// Our build's key lines of D and A, frame by frame, for failure messages.
std::string key_story(const fs::path& ours, const std::string& scene, int frames)
{
    std::string story = "ours, frame by frame:";
    for (int frame = 0; frame < frames; ++frame) {
        std::string state = harness::read_whole(ours / (scene + "-" + std::to_string(frame) + ".state"));
        const auto lines = take_key_lines(state);
        story += "\n  " + std::to_string(frame) + ": " + lines[0] + ", " + lines[1];
    }
    return story;
}

// One frame of a scene of keys tapped: ours has the key lines `want`, the stock build none
// down, and nothing else differs but the squares ours draws where `drawn` (the key lines of
// the frame before, whose poll this frame draws) has D or A down; where only D, exactly
// `d_square`.
void expect_tapped_frame(const fs::path& ours, const fs::path& stock, const std::string& stem,
                         const std::vector<std::string>& want, const std::vector<std::string>& drawn,
                         const std::string& d_square)
{
    std::string ours_state = harness::read_whole(ours / (stem + ".state"));
    std::string stock_state = harness::read_whole(stock / (stem + ".state"));
    EXPECT_EQ(take_key_lines(ours_state), want);
    EXPECT_EQ(take_key_lines(stock_state), key_lines("up", "up"));
    int width = 0;
    int height = 0;
    EXPECT_EQ(state_difference(ours_state, stock_state, width, height).value_or("the same"), "the same");
    const auto pixels = pixel_difference(harness::read_whole(ours / (stem + ".rgba")),
                                         harness::read_whole(stock / (stem + ".rgba")), width, height);
    const bool d_down = drawn[0].starts_with("key D down 1");
    const bool a_down = drawn[1].starts_with("key A down 1");
    if (!a_down) {
        EXPECT_EQ(pixels.value_or("the same"), d_down ? d_square : "the same");
    }
}

// Each frame of a scene of keys tapped within one poll: ours has the key lines `expected`
// gives for frames from the first where D is pressed on (and none down before), the stock
// build none down at all, and nothing else differs but the squares ours draws in the frame
// after one where D or A is down; where only D is, exactly `d_square`.
void expect_tapped(const fs::path& ours, const fs::path& stock, const std::string& scene, int frames,
                   const std::vector<std::vector<std::string>>& expected, const std::string& d_square)
{
    const int seen = first_pressed(ours, scene);
    SCOPED_TRACE(key_story(ours, scene, frames));
    const auto want_in = [&](int frame) {
        const auto at = static_cast<std::size_t>(frame - seen);
        return frame >= seen && at < expected.size() ? expected[at] : key_lines("up", "up");
    };
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(scene + " frame " + std::to_string(frame));
        expect_tapped_frame(ours, stock, scene + "-" + std::to_string(frame), want_in(frame), want_in(frame - 1),
                            d_square);
    }
}

// The red square ours draws while D is down, where the stock build's frame is black.
const std::string d_square =
    "pixel (10, 10) is 230,41,55,255 where the stock build has 0,0,0,255; 10000 of 76800 pixels differ";

// D pressed and released at once while frame 1 is drawn, so that one poll of events sees
// both: the stock build loses it; ours has it down and pressed after that poll (the frame
// after it draws the scene's red square) and released after the next. Each frame's key
// state is written after its poll. Nothing else differs.
TEST_F(Differential, KeyTappedWithinOnePollIsDownForOneFrameInOursAndLostInTheStockBuild)
{
    const auto ours = run_tapped(HELLO_SCENES_OURS, "tap");
    const auto stock = run_tapped(HELLO_SCENES_STOCK, "tap");
    ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
    expect_tapped(ours->work_dir(), stock->work_dir(), "tap", 6,
                  {key_lines("pressed", "up"), key_lines("released", "up")}, d_square);
}

// Taps however close are each seen: D tapped three times within one poll (as while the
// process was stopped) is pressed in three frames, each followed by one where it is
// released; D then A, in that order, A pressed as D is released.
TEST_F(Differential, KeysTappedTogetherWithinOnePollAreEachPressedForAFrameInOrder)
{
    const std::vector<std::vector<std::string>> three_taps = {key_lines("pressed", "up"), key_lines("released", "up"),
                                                              key_lines("pressed", "up"), key_lines("released", "up"),
                                                              key_lines("pressed", "up"), key_lines("released", "up")};
    const std::vector<std::vector<std::string>> d_then_a = {
        key_lines("pressed", "up"), key_lines("released", "pressed"), key_lines("up", "released")};
    for (const auto& [scene, frames, expected] :
         {std::tuple{"taps", 9, three_taps}, std::tuple{"taps-in-order", 6, d_then_a}}) {
        const auto ours = run_tapped(HELLO_SCENES_OURS, scene);
        const auto stock = run_tapped(HELLO_SCENES_STOCK, scene);
        ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
        expect_tapped(ours->work_dir(), stock->work_dir(), scene, frames, expected, d_square);
    }
}

// Keys tapped within one poll while the window waits for events (EnableEventWaiting)
// rather than polling them: the taps still queued are each seen at the next frames without
// a new event. Ours only: the stock build, having applied them all at once, waits for an
// event that never comes.
TEST_F(Differential, KeysTappedWhileWaitingForEventsAreSeenWithoutANewEvent)
{
    const auto ours = run_tapped(HELLO_SCENES_OURS, "taps-while-waiting");
    const auto ending = ours->wait(harness::Clock::duration::zero());
    ASSERT_TRUE(ending && ending->exited && ending->code == 0) << ours->report();
    const int seen = first_pressed(ours->work_dir(), "taps-while-waiting");
    SCOPED_TRACE(key_story(ours->work_dir(), "taps-while-waiting", 7));
    const std::vector<std::vector<std::string>> expected = {key_lines("pressed", "up"), key_lines("released", "up"),
                                                            key_lines("pressed", "up"), key_lines("released", "up")};
    for (int frame = seen; frame < seen + 4; ++frame) {
        std::string state =
            harness::read_whole(ours->work_dir() / ("taps-while-waiting-" + std::to_string(frame) + ".state"));
        EXPECT_EQ(take_key_lines(state), expected[static_cast<std::size_t>(frame - seen)]) << "frame " << frame;
    }
}

// A held key's repeats take no room from taps: A tapped twice and then D held for 1.5 s,
// the X server repeating it, all within one poll; both taps are each seen for a frame, in
// order, and D after them, held until it is released.
TEST_F(Differential, TapsBeforeAKeyHeldWithinOnePollAreEachSeenWhateverItsRepeats)
{
    const auto ours = run_tapped(HELLO_SCENES_OURS, "taps-then-held");
    const auto stock = run_tapped(HELLO_SCENES_STOCK, "taps-then-held");
    ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
    SCOPED_TRACE(key_story(ours->work_dir(), "taps-then-held", 12));
    const auto keys_in = [&](int frame) {
        std::string state =
            harness::read_whole(ours->work_dir() / ("taps-then-held-" + std::to_string(frame) + ".state"));
        return take_key_lines(state);
    };
    const std::vector<std::vector<std::string>> expected = {key_lines("up", "pressed"), key_lines("up", "released"),
                                                            key_lines("up", "pressed"),
                                                            key_lines("pressed", "released"), key_lines("down", "up")};
    // Frame 1 asks for the keys: the poll after it sees them, or through EGL the next one.
    const int seen = keys_in(1)[1] == "key A down 1 pressed 1 released 0" ? 1 : 2;
    for (int frame = seen; frame < seen + 5; ++frame) {
        EXPECT_EQ(keys_in(frame), expected[static_cast<std::size_t>(frame - seen)]) << "frame " << frame;
    }
}

// Caps Lock tapped within one poll, and later again: it reads down, pressed, then down in
// every frame while its lock is on, as in the stock build; all the same in both.
TEST_F(Differential, CapsLockTappedWithinOnePollIsDownWhileItsLockIsOnAsInTheStockBuild)
{
    const auto ours = run_tapped(HELLO_SCENES_OURS, "caps-lock");
    const auto stock = run_tapped(HELLO_SCENES_STOCK, "caps-lock");
    ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
    EXPECT_EQ(difference(ours->work_dir(), stock->work_dir(), "caps-lock").value_or("the same"), "the same");
    int down = 0;
    for (int frame = 0; frame < 8; ++frame) {
        std::string state = harness::read_whole(stock->work_dir() / ("caps-lock-" + std::to_string(frame) + ".state"));
        down += take_line(state, "key Caps Lock ").starts_with("key Caps Lock down 1") ? 1 : 0;
    }
    EXPECT_GE(down, 2) << "Caps Lock never read down while its lock was on: the taps did not reach it";
}

// Gives `keysym` to a keycode that has no symbols, as a keyboard with that key would; false
// when every keycode has some.
bool map_spare_key(harness::Display* x, KeySym keysym)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(x, &first, &last);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &per_code);
    int spare = 0;
    for (int code = last; code >= first && spare == 0 && map != nullptr; --code) {
        const auto* symbols = map + (static_cast<std::ptrdiff_t>(code - first) * per_code);
        spare = std::all_of(symbols, symbols + per_code, [](KeySym s) { return s == NoSymbol; }) ? code : 0;
    }
    XFree(map);
    if (spare != 0) {
        XChangeKeyboardMapping(x, spare, 1, &keysym, 1);
        XSync(x, False);
    }
    return spare != 0;
}

// A dead key and then a letter, composed by the input method into one character: é reaches
// GetCharPressed() in the same frame as in the stock build, and a letter alone after it.
TEST_F(Differential, ADeadKeyAndALetterReachTheProgramAsOneComposedCharacterAsInTheStockBuild)
{
    ASSERT_TRUE(map_spare_key(display().connection(), XK_dead_acute)) << "no keycode is free for a dead acute";
    const auto ours = run_tapped(HELLO_SCENES_OURS, "composed");
    const auto stock = run_tapped(HELLO_SCENES_STOCK, "composed");
    ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
    std::string stock_typed;
    for (int frame = 0; frame < 8; ++frame) {
        const std::string stem = "composed-" + std::to_string(frame) + ".state";
        std::string ours_state = harness::read_whole(ours->work_dir() / stem);
        std::string stock_state = harness::read_whole(stock->work_dir() / stem);
        const std::string typed = take_line(stock_state, "characters typed");
        EXPECT_EQ(take_line(ours_state, "characters typed"), typed) << "frame " << frame;
        stock_typed += typed.substr(std::string{"characters typed"}.size());
    }
    EXPECT_EQ(stock_typed, " 233 101") << "the stock build was not given é and then e: no input method composed them";
}

// Started with standard output closed, the window's descriptors are the stock build's: the
// one a program finds in place of standard output is what the stock library put there.
TEST_F(Differential, DescriptorsOfAWindowStartedWithStandardOutputClosedAreTheStockBuilds)
{
    std::array<std::string, 2> found;
    for (const auto& [at, scenes] : {std::pair{0, HELLO_SCENES_OURS}, std::pair{1, HELLO_SCENES_STOCK}}) {
        harness::Program program{scenes, {.arguments = {"descriptors"}, .display = display().name(), .closed = {1}}};
        const auto ending = program.wait(harness::time_limit(60s));
        ASSERT_TRUE(ending && ending->exited && ending->code == 0) << program.report();
        found.at(at) = harness::read_whole(program.work_dir() / "descriptors");
    }
    EXPECT_NE(found[1].find("1 socket\n"), std::string::npos) << found[1];
    EXPECT_EQ(found[0], found[1]);
}

// Frames paced at 60 a second, every tenth busy for longer than a frame time: ours take as
// long as the stock build's, within 2 %, in three runs of each, one after the other (the
// median of each). A late frame costs only the time it is late, as in the stock build.
class DifferentialTimed : public Differential {};

TEST_F(DifferentialTimed, FramesLateByTheirOwnWorkCostNoMoreThanInTheStockBuild)
{
    std::array<std::vector<double>, 2> seconds;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [at, scenes] : {std::pair{0, HELLO_SCENES_OURS}, std::pair{1, HELLO_SCENES_STOCK}}) {
            harness::Program program{scenes, {.arguments = {"heavy-frames"}, .display = display().name()}};
            const auto ending = program.wait(harness::time_limit(60s));
            ASSERT_TRUE(ending && ending->exited && ending->code == 0) << program.report();
            std::istringstream said{program.out()};
            std::string word;
            double took = 0;
            ASSERT_TRUE(said >> word >> took && word == "seconds") << program.out();
            seconds.at(at).push_back(took);
        }
    }
    for (auto& runs : seconds) {
        std::ranges::sort(runs);
    }
    const double ours = seconds[0][1];
    const double stock = seconds[1][1];
    EXPECT_NEAR(ours / stock, 1.0, 0.02) << "120 frames took " << ours << " s in ours, " << stock
                                         << " s in the stock build (medians of three)";
}

// A window manager of the test's own that holds the server grabbed once a window asks to be
// mapped, as twm does while the user places a new window, until it is let go. Meanwhile the
// scenes of our build sleep, waiting on the server, where the stock build's spin on a core.
class DifferentialUnderAGrab : public Differential {
  protected:
    // The state of the program's main thread, as /proc says it ("S" sleeping, "R" running),
    // sampled `times` times, a tenth of a second apart, once it has asked for its window to be
    // mapped and the server is held.
    std::string states_while_held(const char* scenes, int times)
    {
        auto grab = std::make_unique<harness::ServerGrabOnMap>(display().connection());
        harness::Program program{scenes, {.arguments = {"clear"}, .display = display().name()}};
        const bool asked = grab->wait_for_request(harness::time_limit(30s), &program);
        EXPECT_TRUE(asked) << "no window asked to be mapped: " << program.report();
        std::string states;
        if (asked) {
            // Past the wait of a tenth of a second that GLFW gives the window to be shown.
            std::this_thread::sleep_for(500ms);
            for (int i = 0; i < times; ++i) {
                std::istringstream stat{harness::read_whole("/proc/" + std::to_string(program.pid()) + "/stat")};
                std::string pid;
                std::string name;
                std::string state;
                stat >> pid >> name >> state;
                states += state;
                std::this_thread::sleep_for(100ms);
            }
        }
        grab.reset();  // the window mapped, the server let go, and no more a window manager
        const auto ending = program.wait(harness::time_limit(60s));
        EXPECT_TRUE(ending && ending->exited && ending->code == 0) << program.report();
        return states;
    }
};

TEST_F(DifferentialUnderAGrab, WindowWaitingToBeShownWhileTheServerIsHeldSleeps)
{
    const std::string ours = states_while_held(HELLO_SCENES_OURS, 10);
    EXPECT_EQ(ours, std::string(10, 'S')) << "our build's main thread while the server was held, sampled ten times";
    std::cout << "the stock build's, sampled ten times: " << states_while_held(HELLO_SCENES_STOCK, 10) << "\n";
}

// Under twm, which frames windows but names no frame of theirs: ours puts a framed window
// larger than the screen with its frame's top-left corner at the screen's, so its title
// bar is on the screen, where the stock build places it as if it had no frame. The
// undecorated window is placed as in the stock build.
class DifferentialUnderTwm : public Differential {
  protected:
    DifferentialUnderTwm() : Differential(Screen{.manager = "twm"}) {}

    // The frame twm gives a window, as the server shows it: that of a window mapped afresh.
    harness::FrameExtents frame_of_a_new_window()
    {
        harness::Display* x = display().connection();
        const ::Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(x, probe, StructureNotifyMask);
        XMapWindow(x, probe);
        std::optional<harness::FrameExtents> extents;
        harness::wait_until(x, harness::time_limit(10s),
                            [&] { return (extents = harness::frame_extents(x, probe)).has_value(); });
        XDestroyWindow(x, probe);
        XSync(x, False);
        return extents.value_or(harness::FrameExtents{});
    }
};

TEST_F(DifferentialUnderTwm, LargeFramedWindowIsPlacedWithItsFrameAtTheTopLeftCorner)
{
    const harness::FrameExtents frame = frame_of_a_new_window();
    ASSERT_GT(frame.top, 0) << "twm gave a new window no title bar";
    const auto runs = run({"placement"});
    ASSERT_FALSE(runs.not_comparable) << runs.not_comparable.value_or("");
    std::string ours = harness::read_whole(runs.ours->work_dir() / "placement-0.state");
    std::string stock = harness::read_whole(runs.stock->work_dir() / "placement-0.state");
    EXPECT_EQ(take_line(ours, "framed window placed at "),
              "framed window placed at " + std::to_string(frame.left) + " " + std::to_string(frame.top));
    const std::string stock_framed = take_line(stock, "framed window placed at ");
    EXPECT_NE(stock_framed, "");
    std::cout << "the stock build: " << stock_framed << "\n";
    EXPECT_EQ(take_line(ours, "undecorated window placed at "), take_line(stock, "undecorated window placed at "));
}

}  // namespace
