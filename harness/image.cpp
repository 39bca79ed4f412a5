// Pictures read back from windows; see image.hpp.
#include "harness/image.hpp"

#include <cerrno>
#include <cstdio>
#include <png.h>
#include <system_error>

namespace harness {

namespace fs = std::filesystem;

bool save_png(const Image& image, const fs::path& path)
{
    if (image.empty()) {
        return false;
    }
    std::error_code ignored;
    // A failure here needs no check of its own: without the directory, the fopen below fails and
    // its errno is what the caller sees.
    fs::create_directories(path.parent_path(), ignored);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // A file not wholly written (a full disk) is not left as if it were a picture.
    const auto given_up = [&] {
        // Closing and removing the file can both overwrite errno, so the cause is put aside first
        // and restored last.
        const int cause = errno;
        std::fclose(file);
        fs::remove(path, ignored);
        errno = cause;
        return false;
    };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // setjmp gives 0 when first reached; an error in a libpng call below jumps back here with
    // another value, and the half-written file is removed. The null test must come first, since
    // png may be null too. Neither pointer is changed after setjmp, so both still hold after a
    // jump.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng reports errors so
        png_destroy_write_struct(&png, &info);
        return given_up();
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rgb is three packed bytes, as libpng reads a row.
        static_assert(sizeof(Rgb) == 3);
        png_write_row(png, reinterpret_cast<png_const_bytep>(&image.pixels[image.index(0, y)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
        return given_up();
    }
    // fclose gives up the stream even when it fails, so given_up(), which would close it a second
    // time, can't be used here.
    if (std::fclose(file) != 0) {
        const int cause = errno;
        fs::remove(path, ignored);
        errno = cause;
        return false;
    }
    return true;
}

std::string channels(Rgb pixel)
{
    return std::to_string(pixel.r) + "," + std::to_string(pixel.g) + "," + std::to_string(pixel.b);
}

std::optional<std::string> difference(const Image& got, const Image& want, std::string_view want_is)
{
    // Sizes are compared before pixels because a 2x3 and a 3x2 image hold equally many pixels,
    // which the vector comparison alone would accept.
    if (got.width != want.width || got.height != want.height) {
        std::string said = "the frame is " + std::to_string(got.width) + "x" + std::to_string(got.height);
        said += " where ";
        said += want_is;
        return said + " is " + std::to_string(want.width) + "x" + std::to_string(want.height);
    }
    return difference(got.pixels, want.pixels, got.width, want_is);
}

}  // namespace harness
