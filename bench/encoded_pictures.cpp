/*
 * Encodes a picture in memory as PNG, GIF or WebP. PNG and WebP take the whole picture at once as
 * packed bytes from a shared helper, and the library's own buffer is copied into a vector and then
 * released. GIF goes line by line as palette indexes, and a callback appends the library's output
 * to the result.
 */
#include "encoded_pictures.h"

#include <gif_lib.h>
#include <spng.h>

#include <memory>
#include <stdexcept>
#include <webp/encode.h>

namespace tesselka::bench {

namespace {

// The words hold red in the lowest byte, so taking the bytes from the bottom up gives R, G, B.
// With four channels, an alpha of 255 makes each pixel opaque.
std::vector<std::uint8_t> RgbBytes(const Picture &picture, int channels)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)
                  * static_cast<std::size_t>(channels));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.ColorAt(x, y);
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                          static_cast<std::uint8_t>(c >> 16)});
            if (channels == 4)
                bytes.push_back(255);
        }
    }
    return bytes;
}

// The library calls this for each piece of output. UserData is the vector given to EGifOpen, and
// returning the full count reports success.
int WriteGif(GifFileType *gif, const GifByteType *data, int count)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Picture &picture, bool interlaced)
{
    const std::vector<std::uint8_t> rgb = RgbBytes(picture, 3);
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(picture.width);
    header.height = static_cast<std::uint32_t>(picture.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    header.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(context, &header);
    // SPNG_FMT_PNG says that the bytes are already laid out as the header describes, here three of
    // 8 bits a pixel, so the header must be set first and agree with RgbBytes. Finalizing writes
    // the end of the file.
    int error
        = spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // The buffer passes to the caller, so it outlives the context freed next and has to be
    // released with free. A null pointer stands for a failed encoding.
    void *png = spng_get_png_buffer(context, &size, &error);
    spng_ctx_free(context);
    if (png == nullptr)
        throw std::runtime_error("libspng could not encode the picture");
    std::vector<std::uint8_t> file(static_cast<std::uint8_t *>(png),
                                   static_cast<std::uint8_t *>(png) + size);
    free(png);
    return file;
}

std::vector<std::uint8_t> EncodeGif(const Picture &picture)
{
    // The index is itself the colour: three bits of red, three of green, two of blue, each
    // stretched to 0..255. Index 224 (binary 11100000) is pure red.
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>((i >> 5) * 255 / 7),
                                               static_cast<GifByteType>((i >> 2 & 7) * 255 / 7),
                                               static_cast<GifByteType>((i & 3) * 255 / 3)};
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteGif, &error);
    ColorMapObject *map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.ColorAt(x, y);
            // Must pack the bits as the palette above unpacks them. Red 64, green 128 and blue 255
            // give 2, 4 and 3, so index 2 * 32 + 4 * 4 + 3 = 83, which the palette shows as 72,
            // 145, 255.
            line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(
                ((c & 0xFF) >> 5) << 5 | ((c >> 8 & 0xFF) >> 5) << 2 | (c >> 16 & 0xFF) >> 6);
        }
        EGifPutLine(gif, line.data(), picture.width);
    }
    // Closing still writes the end of the file through WriteGif, so `out` is complete only after
    // this call. The library works on its own copy of the map, which leaves ours to be freed
    // separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<std::uint8_t> EncodeWebp(const Picture &picture, bool lossless)
{
    const std::vector<std::uint8_t> rgba = RgbBytes(picture, 4);
    std::uint8_t *out = nullptr;
    const int stride = 4 * picture.width;
    // Both calls allocate `out` themselves and return its size, 0 on failure. The memory is
    // libwebp's, hence WebPFree once it is copied.
    const std::size_t size = lossless
        ? WebPEncodeLosslessRGBA(rgba.data(), picture.width, picture.height, stride, &out)
        : WebPEncodeRGBA(rgba.data(), picture.width, picture.height, stride, 75, &out);
    if (size == 0)
        throw std::runtime_error("libwebp could not encode the picture");
    std::vector<std::uint8_t> file(out, out + size);
    WebPFree(out);
    return file;
}

} // namespace tesselka::bench
