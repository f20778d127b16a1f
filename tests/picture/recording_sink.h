#pragma once

#include "engine/conversion_error.h"

#include "tests/support/decoded_picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesselka::test {

// A DecodedPicture that records what a decoder tells it, and like the run refuses a picture
// wider than `maxWidth` or of more than `maxPixels` in Begin, before anything is allocated.
class RecordingSink final : public PictureSink
{
public:
    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        ++begins;
        if (width > maxWidth || static_cast<double>(width) * height > maxPixels)
            throw ConversionError(ErrorKind::PictureTooLarge, "refused by the sink");
        picture.Begin(width, height, decoderBytes);
    }
    std::uint32_t *Pixels() override { return picture.Pixels(); }
    void RowsDone(int rows) override
    {
        rowsReported.push_back(rows);
        picture.RowsDone(rows);
    }
    PixelComposition Composition() const override { return picture.composition; }

    int maxWidth = 32768;
    double maxPixels = 1e8;
    int begins = 0;
    std::vector<int> rowsReported;
    DecodedPicture picture;
};

// How a decoder refused a file: the error's kind and message, and how often it had told the sink
// the picture's size by then.
struct DecodeFailure
{
    ErrorKind kind;
    std::string message;
    int begins;
};

// The failure of `decode` on `file` into a RecordingSink; none when it decoded the file.
template<typename Decode>
std::optional<DecodeFailure> FailureOf(Decode decode, const std::vector<std::uint8_t> &file)
{
    RecordingSink sink;
    try {
        decode(std::span<const std::uint8_t>(file), sink);
    } catch (const ConversionError &error) {
        return DecodeFailure{error.Kind(), error.what(), sink.begins};
    }
    return std::nullopt;
}

} // namespace tesselka::test
