#pragma once

#include "engine/picture.h"
#include "engine/picture_sink.h"
#include "picture/picture_decoder.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

namespace tesselka {

// A PictureSink that keeps the picture in a vector of its own: for a picture decoded outside a
// run (tests, benchmarks, tools, which alone use it; the window's preview is made from the run's own plane). Begin
// checks nothing; it allocates, and throws ConversionError OutOfMemory when that fails.
class DecodedPicture final : public PictureSink
{
public:
    void Begin(int width, int height, std::size_t decoderBytes) override;
    std::uint32_t *Pixels() override { return words.data(); }
    void RowsDone(int rows) override { rowsDone = rows; }
    PixelComposition Composition() const override { return composition; }

    // Column x, row y in the Color layout.
    std::uint32_t At(int x, int y) const
    {
        return words[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                     + static_cast<std::size_t>(x)];
    }

    // The words as an engine Picture, which takes them over; the picture here is empty after.
    Picture TakePicture()
    {
        Picture picture = Picture::FromWords(width, height, std::move(words));
        words = {};
        return picture;
    }

    int width = 0;
    int height = 0;
    int rowsDone = 0;
    std::size_t decoderBytes = 0;
    std::vector<std::uint32_t> words;
    PixelComposition composition; // how the decoder is asked to compose (over white by default)
};

// DecodePicture into a picture of its own, composed as `composition` says, for a picture decoded
// outside a run (tests, benchmarks, tools).
DecodedPicture DecodedPictureOf(std::span<const std::uint8_t> file,
                                int allocationLimitMegabytes = kPictureAllocationLimitMegabytes,
                                const PixelComposition &composition = {});

// LoadPicture into a picture of its own, composed as `composition` says, for a picture loaded
// outside a run (tests, tools).
DecodedPicture LoadDecodedPicture(const std::filesystem::path &path,
                                  int allocationLimitMegabytes = kPictureAllocationLimitMegabytes,
                                  const PixelComposition &composition = {});

} // namespace tesselka
