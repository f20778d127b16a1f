#include "picture/webp/webp_decoder.h"

#include "picture/damaged_data.h"
#include "picture/rgba_composition.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <webp/decode.h>
#include <webp/demux.h>

namespace tesselka {

namespace {

constexpr const char *kFormatName = "WebP";

// The piece of the file handed to the incremental decoder at a time: small enough that rows
// reach the sink while a large picture decodes, large enough that the calls cost nothing.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
struct DecoderDeleter
{
    void operator()(WebPIDecoder *decoder) const { WebPIDelete(decoder); }
};

// An iterator the demuxer fills; released however the decode ends.
struct Frame
{
    WebPIterator iterator{};
    ~Frame() { WebPDemuxReleaseIterator(&iterator); }
};

const char *StatusReason(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
        return "the file ends before its image data is complete";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "its bitstream uses a feature libwebp does not support";
    case VP8_STATUS_INVALID_PARAM:
        return "its frame does not fit its canvas";
    default:
        return "its bitstream is damaged";
    }
}

void Check(VP8StatusCode status)
{
    if (status == VP8_STATUS_OK)
        return;
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        throw std::bad_alloc();
    FailDamagedData(kFormatName, StatusReason(status));
}

// What libwebp holds beyond the plane while it decodes a frame of `width` x `height`: a lossless
// bitstream is decoded into a picture of 32-bit pixels of its own (its backward references
// reach anywhere above) plus cache rows; a lossy one keeps a few rows of macroblocks in YUV, and
// a plane of its alpha when it has one.
std::size_t DecoderBytes(const WebPBitstreamFeatures &features, std::size_t width,
                         std::size_t height)
{
    const std::size_t pixels = width * height;
    if (features.format == 2) // lossless
        return 4 * pixels + 4 * 32 * width + (std::size_t{64} << 10);
    std::size_t bytes = 3 * 2 * 16 * width + (std::size_t{256} << 10);
    if (features.has_alpha)
        bytes += pixels;
    return bytes;
}

} // namespace

void DecodeWebp(std::span<const std::uint8_t> file, PictureSink &sink)
{
    const WebPData data{file.data(), file.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    if (!demuxer)
        FailDamagedData(kFormatName, "its container is damaged or cut");
    const auto canvasWidth = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    const auto canvasHeight = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    Frame frame;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame.iterator))
        FailDamagedData(kFormatName, "it holds no image");
    const WebPIterator &first = frame.iterator;
    WebPBitstreamFeatures features{};
    Check(WebPGetFeatures(first.fragment.bytes, first.fragment.size, &features));
    // The demuxer has checked that the frame lies in the canvas; the bitstream must state the
    // frame's own size.
    if (features.width != first.width || features.height != first.height)
        FailDamagedData(kFormatName, "its frame's size differs from its bitstream's");

    const auto width = static_cast<std::size_t>(canvasWidth);
    const auto frameWidth = static_cast<std::size_t>(first.width);
    const auto frameHeight = static_cast<std::size_t>(first.height);
    sink.Begin(canvasWidth, canvasHeight, DecoderBytes(features, frameWidth, frameHeight));
    std::uint32_t *plane = sink.Pixels();
    const PixelComposition composition = sink.Composition();
    const bool covers = first.x_offset == 0 && first.y_offset == 0 && first.width == canvasWidth
        && first.height == canvasHeight;
    if (!covers)
        std::fill(plane, plane + width * static_cast<std::size_t>(canvasHeight),
                  composition.TransparentWord()); // the canvas is transparent
    if (first.y_offset > 0)
        sink.RowsDone(first.y_offset);

    std::uint32_t *origin = plane + static_cast<std::size_t>(first.y_offset) * width
        + static_cast<std::size_t>(first.x_offset);
    WebPDecBuffer output{};
    if (!WebPInitDecBuffer(&output))
        throw std::bad_alloc();
    output.colorspace = MODE_RGBA;
    output.is_external_memory = 1;
    output.width = first.width;
    output.height = first.height;
    output.u.RGBA.rgba = reinterpret_cast<std::uint8_t *>(origin);
    output.u.RGBA.stride = static_cast<int>(4 * width);
    output.u.RGBA.size = 4 * (width * (frameHeight - 1) + frameWidth);
    const std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder(WebPINewDecoder(&output));
    if (!decoder)
        throw std::bad_alloc();

    int composed = 0; // rows of the frame composed so far
    const auto compose = [&](int rows) {
        for (; composed < rows; ++composed)
            ComposeRgba(reinterpret_cast<std::uint8_t *>(
                            origin + static_cast<std::size_t>(composed) * width),
                        frameWidth, composition);
        sink.RowsDone(first.y_offset + composed);
    };
    const std::uint8_t *bytes = first.fragment.bytes;
    const std::size_t size = first.fragment.size;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (std::size_t given = 0; given < size && status == VP8_STATUS_SUSPENDED;) {
        given = std::min(size, given + kPieceBytes);
        status = WebPIUpdate(decoder.get(), bytes, given);
        int lastRow = 0;
        if (WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr) != nullptr
            && lastRow > composed && status != VP8_STATUS_OK)
            compose(lastRow);
    }
    Check(status);
    compose(first.height);
    sink.RowsDone(canvasHeight);
}

} // namespace tesselka
