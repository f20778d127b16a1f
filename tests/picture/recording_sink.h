#pragma once

#include "engine/conversion_error.h"

#include "picture/decoded_picture.h"

#include <cstddef>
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

    int maxWidth = 32768;
    double maxPixels = 1e8;
    int begins = 0;
    std::vector<int> rowsReported;
    DecodedPicture picture;
};

} // namespace tesselka::test
