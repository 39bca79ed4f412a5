// Our build of raylib against the stock one: the same scenes, built against each, on one
// private Xvfb; every frame's pixels and OpenGL state must be the same. Scenes that also
// call OpenGL directly are compared and reported, not held to it. A key tapped between two
// frames is the one difference our build makes on purpose, held to exactly what it is.
#include "harness.hpp"

#include <gtest/gtest.h>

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
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Scene {
    std::string name;
    bool raw = false;  // also calls OpenGL directly
    bool key = false;  // needs a key tapped, so runs alone in a test of its own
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
    // Both builds run with `arguments`, one after the other. When both are killed by the
    // same signal the driver or the machine failed, not a patch (llvmpipe multisampling
    // under qemu's emulation does so): that is said, for the test to be skipped. Any
    // other failure fails it.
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
        EXPECT_TRUE(ours && ours->exited && ours->code == 0) << "ours: " << runs.ours->report();
        EXPECT_TRUE(stock && stock->exited && stock->code == 0) << "stock: " << runs.stock->report();
        return runs;
    }

    static std::vector<Scene> scenes()
    {
        harness::Program list{HELLO_SCENES_OURS, {}, {}, {"--list"}};
        const auto ending = list.wait(10s);
        EXPECT_TRUE(ending && ending->exited && ending->code == 0) << list.report();
        std::vector<Scene> found;
        std::istringstream lines{list.out()};
        for (std::string line; std::getline(lines, line);) {
            const std::string name = line.substr(0, line.find(' '));
            found.push_back({name, line.find(" raw") != std::string::npos, line.find(" key") != std::string::npos});
        }
        return found;
    }

    // The scenes that run without a key, as "all" runs them.
    static std::vector<Scene> keyless_scenes()
    {
        std::vector<Scene> found = scenes();
        std::erase_if(found, [](const Scene& scene) { return scene.key; });
        return found;
    }

    // Runs the scene "tap" in `executable`: D is tapped (pressed and released at once) into
    // its focused window when it asks, and it is told so. To its end.
    std::unique_ptr<harness::Program> run_tapped(const char* executable)
    {
        auto program =
            std::make_unique<harness::Program>(executable, std::vector<std::string>{"DISPLAY=" + display_.name()},
                                               std::vector<std::string>{}, std::vector<std::string>{"tap"});
        const auto window = harness::wait_for_window(display_.connection(), "scenes", 30s, program.get());
        EXPECT_TRUE(window) << program->report();
        if (window) {
            window->focus();
            const auto deadline = harness::Clock::now() + std::chrono::seconds{30};
            while (program->out().find("tap D") == std::string::npos && !program->ended() &&
                   harness::Clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
            window->tap(XK_d);
            std::ofstream{program->work_dir() / "tapped"};
        }
        program->wait(120s);
        return program;
    }

  private:
    std::unique_ptr<harness::Program> run_one(const char* executable, const std::vector<std::string>& arguments)
    {
        auto program = std::make_unique<harness::Program>(
            executable, std::vector<std::string>{"DISPLAY=" + display_.name()}, std::vector<std::string>{}, arguments);
        program->wait(120s);
        return program;
    }

    harness::VirtualDisplay display_{1024, 768};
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

// The first difference between the two runs' frames of one scene, or nothing.
std::optional<std::string> difference(const fs::path& ours, const fs::path& stock, const std::string& scene)
{
    for (int frame = 0;; ++frame) {
        const std::string stem = scene + "-" + std::to_string(frame);
        const std::string name = "frame " + std::to_string(frame);
        const bool in_ours = fs::exists(ours / (stem + ".rgba"));
        const bool in_stock = fs::exists(stock / (stem + ".rgba"));
        if (!in_ours && !in_stock) {
            return frame == 0 ? std::optional<std::string>{"no frames were written"} : std::nullopt;
        }
        if (in_ours != in_stock) {
            return name + " was written by one build only";
        }
        int width = 0;
        int height = 0;
        auto differs = state_difference(harness::read_whole(ours / (stem + ".state")),
                                        harness::read_whole(stock / (stem + ".state")), width, height);
        if (!differs) {
            const std::string ours_data = harness::read_whole(ours / (stem + ".rgba"));
            const std::string stock_data = harness::read_whole(stock / (stem + ".rgba"));
            differs = pixel_difference(ours_data, stock_data, width, height);
            if (differs && save_both(ours_data, stock_data, width, height, stem)) {
                *differs += " (both saved in " + std::string{HELLO_LIBRARY_FRAMES} + ")";
            }
        }
        if (differs) {
            return name + ": " + *differs;
        }
    }
}

// Holds each raylib-only scene to the rule; says what a raw one shows.
void expect_same(const std::vector<Scene>& scenes, const fs::path& ours, const fs::path& stock)
{
    for (const Scene& scene : scenes) {
        const auto differs = difference(ours, stock, scene.name);
        if (scene.raw) {
            std::cout << scene.name << " (calls OpenGL directly): " << differs.value_or("the same") << "\n";
        } else {
            EXPECT_EQ(differs.value_or("the same"), "the same") << scene.name;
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
    expect_same(keyless_scenes(), runs.ours->work_dir(), runs.stock->work_dir());
}

TEST_F(Differential, AllScenesInOneWindowWithMultisampling)
{
    const auto runs = run({"all", "--msaa"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(keyless_scenes(), runs.ours->work_dir(), runs.stock->work_dir());
}

// The line of `state` that holds D's key state, taken out of it.
std::string take_key_line(std::string& state)
{
    const auto at = state.find("key D ");
    if (at == std::string::npos) {
        return "";
    }
    const auto end = state.find('\n', at);
    std::string line = state.substr(at, end - at);
    state.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    return line;
}

// One frame of the scene "tap" in both builds: ours has `ours_key` as D's key state, the
// stock build none, and nothing else differs but, where `drawn_down`, the red square that
// ours draws while D is down.
void expect_tap_frame(const fs::path& ours, const fs::path& stock, int frame, const std::string& ours_key,
                      bool drawn_down)
{
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::string stem = "tap-" + std::to_string(frame);
    std::string ours_state = harness::read_whole(ours / (stem + ".state"));
    std::string stock_state = harness::read_whole(stock / (stem + ".state"));
    EXPECT_EQ(take_key_line(ours_state), ours_key);
    EXPECT_EQ(take_key_line(stock_state), "key D down 0 pressed 0 released 0");
    int width = 0;
    int height = 0;
    EXPECT_EQ(state_difference(ours_state, stock_state, width, height).value_or("the same"), "the same");
    const auto pixels = pixel_difference(harness::read_whole(ours / (stem + ".rgba")),
                                         harness::read_whole(stock / (stem + ".rgba")), width, height);
    EXPECT_EQ(pixels.value_or("the same"),
              drawn_down ? "pixel (10, 10) is 230,41,55,255 where the stock build has 0,0,0,255; 10000 of 76800 "
                           "pixels differ"
                         : "the same");
}

// D pressed and released at once while frame 1 is drawn, so that one poll of events sees
// both: the stock build loses it; ours has it down and pressed after that poll (the frame
// after it draws the scene's red square) and released after the next. Each frame's key
// state is written after its poll. Through EGL the poll after frame 2 is the one that sees
// the tap; either is taken. Nothing else differs.
TEST_F(Differential, KeyTappedWithinOnePollIsDownForOneFrameInOursAndLostInTheStockBuild)
{
    const auto ours = run_tapped(HELLO_SCENES_OURS);
    const auto stock = run_tapped(HELLO_SCENES_STOCK);
    ASSERT_TRUE(ours->ended() && stock->ended()) << ours->report() << stock->report();
    const std::string down = "key D down 1 pressed 1 released 0";
    int seen = 1;  // the frame after whose poll ours has D down
    for (const int frame : {1, 2}) {
        std::string state = harness::read_whole(ours->work_dir() / ("tap-" + std::to_string(frame) + ".state"));
        if (take_key_line(state) == down) {
            seen = frame;
            break;
        }
    }
    for (int frame = 0; frame < 6; ++frame) {
        std::string key = "key D down 0 pressed 0 released 0";
        if (frame == seen) {
            key = down;
        } else if (frame == seen + 1) {
            key = "key D down 0 pressed 0 released 1";
        }
        expect_tap_frame(ours->work_dir(), stock->work_dir(), frame, key, frame == seen + 1);
    }
}

}  // namespace
