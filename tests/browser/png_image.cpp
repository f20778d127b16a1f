/*
 * Carries pixels between PNG files and RgbImage through libpng, by way of a packed byte buffer in
 * both directions. Reading marks a pixel that is not fully opaque in the top byte of its word;
 * writing takes the lower three bytes alone, so that mark is lost. A failure in libpng becomes a
 * std::runtime_error.
 */
#include "png_image.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace tesselka::test {

// libpng's simplified interface: it expands every colour type and bit depth to 8-bit RGBA and
// applies no gamma for the screenshots' sRGB, which is what a pixel-exact comparison needs.

RgbImage ReadPng(const std::filesystem::path &path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error("cannot read " + path.string() + ": " + png.message);
    // Set after the header is read, which fills in the file's own format, and before the buffer is
    // sized, since PNG_IMAGE_SIZE goes by this field.
    png.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        throw std::runtime_error("cannot decode " + path.string() + ": " + png.message);
    }
    RgbImage image(static_cast<int>(png.width), static_cast<int>(png.height), 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const png_byte *p = &bytes[4 * i];
        const std::uint32_t translucent = p[3] == 255 ? 0u : 0xFF000000u;
        // Red goes lowest: the bytes 12 34 56 FF give 0x00563412, and with an alpha of 80 they
        // give 0xFF563412.
        image.pixels[i] = translucent | std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8
            | std::uint32_t{p[2]} << 16;
    }
    return image;
}

void WritePng(const std::filesystem::path &path, const RgbImage &image)
{
    std::vector<png_byte> bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const std::uint32_t pixel : image.pixels) {
        bytes.push_back(static_cast<png_byte>(pixel & 0xFF));
        bytes.push_back(static_cast<png_byte>((pixel >> 8) & 0xFF));
        bytes.push_back(static_cast<png_byte>((pixel >> 16) & 0xFF));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path.string() + ": " + png.message);
}

} // namespace tesselka::test
