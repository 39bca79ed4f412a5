// Our build of raylib against the stock one: the same scenes, built against each, on one
// private Xvfb; every frame's pixels and OpenGL state must be the same. Scenes that also
// call OpenGL directly are compared and reported, not held to it.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Scene {
    std::string name;
    bool raw = false;
};

std::string read(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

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
            const auto space = line.find(' ');
            found.push_back({line.substr(0, space), space != std::string::npos});
        }
        return found;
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

// A pixel's channels, as in "255,0,0,255".
std::string channels(const std::string& pixels, std::size_t at)
{
    std::string out;
    for (std::size_t k = 0; k < 4; ++k) {
        out += k == 0 ? "" : ",";
        out += std::to_string(static_cast<unsigned char>(pixels[at + k]));
    }
    return out;
}

// The first pixel that differs, named from the top left (the data is bottom row first),
// and how many do; or nothing.
std::optional<std::string> pixel_difference(const std::string& ours, const std::string& stock, int width, int height)
{
    if (ours.size() != stock.size() ||
        stock.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return "pixel data of other sizes";
    }
    std::size_t first = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < stock.size(); i += 4) {
        if (ours.compare(i, 4, stock, i, 4) != 0 && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const auto pixel = static_cast<int>(first / 4);
    std::string said = "pixel (" + std::to_string(pixel % width) + ", ";
    said += std::to_string(height - 1 - (pixel / width)) + ") from the top left is ";
    said += channels(ours, first) + " where the stock build has " + channels(stock, first) + "; ";
    return said + std::to_string(count) + " of " + std::to_string(width * height) + " pixels differ";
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
        auto differs = state_difference(read(ours / (stem + ".state")), read(stock / (stem + ".state")), width, height);
        if (!differs) {
            differs = pixel_difference(read(ours / (stem + ".rgba")), read(stock / (stem + ".rgba")), width, height);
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
    const auto all = scenes();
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
    expect_same(scenes(), runs.ours->work_dir(), runs.stock->work_dir());
}

TEST_F(Differential, AllScenesInOneWindowWithMultisampling)
{
    const auto runs = run({"all", "--msaa"});
    if (runs.not_comparable) {
        GTEST_SKIP() << *runs.not_comparable;
    }
    expect_same(scenes(), runs.ours->work_dir(), runs.stock->work_dir());
}

}  // namespace

// Status 77, which ctest reads as skipped, when nothing failed but some mode could not be
// compared on this machine; a failure anywhere still fails.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    return failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : failed;
}
