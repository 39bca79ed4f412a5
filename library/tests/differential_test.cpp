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

class Differential : public ::testing::Test {
  protected:
    // The scenes program built against `library`, run with `arguments` to its end.
    std::unique_ptr<harness::Program> run(const char* executable, const std::vector<std::string>& arguments)
    {
        auto program = std::make_unique<harness::Program>(
            executable, std::vector<std::string>{"DISPLAY=" + display_.name()}, std::vector<std::string>{},
            arguments);
        const auto ending = program->wait(120s);
        EXPECT_TRUE(ending && ending->exited && ending->status == 0)
            << executable << " " << arguments.front() << ": " << program->report();
        return program;
    }

    static std::vector<Scene> scenes()
    {
        harness::Program list{HELLO_SCENES_OURS, {}, {}, {"--list"}};
        const auto ending = list.wait(10s);
        EXPECT_TRUE(ending && ending->exited && ending->status == 0) << list.report();
        std::vector<Scene> found;
        std::istringstream lines{list.out()};
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(' ');
            found.push_back({line.substr(0, space), space != std::string::npos});
        }
        return found;
    }

    harness::VirtualDisplay display_{1024, 768};
};

// The first difference between the two runs' frames of one scene, or nothing.
std::optional<std::string> difference(const fs::path& ours, const fs::path& stock, const std::string& scene)
{
    for (int frame = 0;; ++frame) {
        const std::string stem = scene + "-" + std::to_string(frame);
        const bool in_ours = fs::exists(ours / (stem + ".rgba"));
        const bool in_stock = fs::exists(stock / (stem + ".rgba"));
        if (!in_ours && !in_stock) {
            if (frame == 0) {
                return "no frames were written";
            }
            return std::nullopt;
        }
        if (in_ours != in_stock) {
            return "frame " + std::to_string(frame) + " was written by one build only";
        }
        std::istringstream state_ours{read(ours / (stem + ".state"))};
        std::istringstream state_stock{read(stock / (stem + ".state"))};
        int width = 0;
        int height = 0;
        for (std::string a, b; std::getline(state_stock, b);) {
            std::getline(state_ours, a);
            if (b.starts_with("size ")) {
                std::istringstream{b.substr(5)} >> width >> height;
            }
            if (a != b) {
                return "frame " + std::to_string(frame) + ": OpenGL state \"" + a + "\" where the stock build has \"" +
                       b + "\"";
            }
        }
        const std::string a = read(ours / (stem + ".rgba"));
        const std::string b = read(stock / (stem + ".rgba"));
        if (a.size() != b.size() || b.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
            return "frame " + std::to_string(frame) + ": pixel data of other sizes";
        }
        std::size_t first = b.size();
        std::size_t count = 0;
        for (std::size_t i = 0; i < b.size(); i += 4) {
            if (a.compare(i, 4, b, i, 4) != 0 && count++ == 0) {
                first = i;
            }
        }
        if (count > 0) {
            const auto pixel = static_cast<int>(first / 4);
            const auto channels = [&](const std::string& data) {
                std::string out;
                for (std::size_t k = 0; k < 4; ++k) {
                    out += (k ? "," : "") + std::to_string(static_cast<unsigned char>(data[first + k]));
                }
                return out;
            };
            return "frame " + std::to_string(frame) + ": pixel (" + std::to_string(pixel % width) + ", " +
                   std::to_string(height - 1 - (pixel / width)) + ") from the top left is " + channels(a) +
                   " where the stock build has " + channels(b) + "; " + std::to_string(count) + " of " +
                   std::to_string(width * height) + " pixels differ";
        }
    }
}

// Holds each raylib-only scene to the rule; says what a raw one shows.
void expect_same(const std::vector<Scene>& scenes, const fs::path& ours, const fs::path& stock)
{
    for (const Scene& scene : scenes) {
        const auto differs = difference(ours, stock, scene.name);
        if (scene.raw) {
            std::cout << scene.name << " (calls OpenGL directly): " << (differs ? *differs : "the same") << "\n";
        } else {
            EXPECT_FALSE(differs) << scene.name << ": " << *differs;
        }
    }
}

TEST_F(Differential, EachSceneAloneInAWindowOfItsOwn)
{
    const auto all = scenes();
    ASSERT_FALSE(all.empty());
    for (const Scene& scene : all) {
        const auto ours = run(HELLO_SCENES_OURS, {scene.name});
        const auto stock = run(HELLO_SCENES_STOCK, {scene.name});
        expect_same({scene}, ours->work_dir(), stock->work_dir());
    }
}

TEST_F(Differential, AllScenesInOneWindow)
{
    const auto ours = run(HELLO_SCENES_OURS, {"all"});
    const auto stock = run(HELLO_SCENES_STOCK, {"all"});
    expect_same(scenes(), ours->work_dir(), stock->work_dir());
}

TEST_F(Differential, AllScenesInOneWindowWithMultisampling)
{
    const auto ours = run(HELLO_SCENES_OURS, {"all", "--msaa"});
    const auto stock = run(HELLO_SCENES_STOCK, {"all", "--msaa"});
    expect_same(scenes(), ours->work_dir(), stock->work_dir());
}

}  // namespace
