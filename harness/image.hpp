// Pictures read back from windows: their pixels, how two differ, and saving one.
//   if (const auto differs = difference(*window.grab(), want)) { save_png(*window.grab(), "got.png"); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    friend bool operator==(Rgb, Rgb) = default;
};
inline constexpr Rgb red{255, 0, 0};
inline constexpr Rgb black{0, 0, 0};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top-left corner

    [[nodiscard]] std::size_t index(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width)) + static_cast<std::size_t>(x);
    }
    [[nodiscard]] Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    [[nodiscard]] bool empty() const { return pixels.empty(); }
};

// "255,0,0".
std::string channels(Rgb pixel);

// How `got` differs from `want`, both row by row from the top left and `width` wide: the
// first differing pixel, named from the top left with both colours, and how many differ;
// nothing when they are the same. `want_is` names the other, as in "the stock build".
template <class Pixel>
std::optional<std::string> difference(const std::vector<Pixel>& got, const std::vector<Pixel>& want, int width,
                                      std::string_view want_is = "expected")
{
    std::string said;
    if (got.size() != want.size()) {
        said = std::to_string(got.size());
        said += " pixels where ";
        said += want_is;
        return said + " has " + std::to_string(want.size());
    }
    std::size_t first = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!(got[i] == want[i]) && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const auto columns = static_cast<std::size_t>(width);
    said = "pixel (";
    said += std::to_string(first % columns) + ", " + std::to_string(first / columns);
    said += ") is " + channels(got[first]) + " where ";
    said += want_is;
    said += " has " + channels(want[first]) + "; ";
    return said + std::to_string(count) + " of " + std::to_string(got.size()) + " pixels differ";
}
// The same for two images, which must also be of one size.
std::optional<std::string> difference(const Image& got, const Image& want, std::string_view want_is = "expected");

// Writes the image as an 8-bit RGB PNG; false, with errno saying why and no file left,
// when it could not.
bool save_png(const Image& image, const std::filesystem::path& path);

}  // namespace harness
