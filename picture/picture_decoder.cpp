#include "picture/picture_decoder.h"

#include "engine/conversion_error.h"
#include "engine/picture_limits.h"

#include "picture/bmp_decoder.h"
#include "picture/damaged_data.h"
#include "picture/gif_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/png_decoder.h"
#include "picture/webp_decoder.h"

#include <new>
#include <string>

namespace tesselka {

namespace {

[[noreturn]] void FailUndecodable(const std::string &reason)
{
    throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture(reason));
}

const char *FormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Webp:
        return "WebP";
    }
    return "";
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

void CheckSize(std::int64_t width, std::int64_t height, int allocationLimitMegabytes,
               int bytesPerPixel, PictureFormat kind)
{
    CheckPictureWidth(width);
    if (kind == PictureFormat::Gif && width * height > kMaxGifPixels) {
        throw ConversionError(ErrorKind::PictureTooLarge,
                              "picture is " + std::to_string(width) + " x " + std::to_string(height)
                                  + " pixels; at most " + std::to_string(kMaxGifPixels)
                                  + " are supported in a GIF");
    }
    // Above the loader's own limit the picture is too large however much memory is free; below
    // it, the run's memory check decides (the sink's Begin).
    const std::uint64_t needed
        = std::uint64_t(width) * std::uint64_t(height) * static_cast<std::uint64_t>(bytesPerPixel);
    const std::uint64_t limit = std::uint64_t(allocationLimitMegabytes) << 20;
    if (needed > limit) {
        throw ConversionError(ErrorKind::PictureTooLarge,
                              "picture is " + std::to_string(width) + " x " + std::to_string(height)
                                  + " pixels, " + Megabytes(needed) + " decoded; at most "
                                  + Megabytes(limit) + " are supported");
    }
}

// Stands between a decoder and the caller's sink: the size the decoder found is checked before
// the caller's sink allocates for it, and the structure checks that need the header first (a
// JPEG's) run there too.
class CheckedSink final : public PictureSink
{
public:
    CheckedSink(PictureSink &target, std::span<const std::uint8_t> file, PictureFormat kind,
                int allocationLimitMegabytes, int bytesPerPixel, bool structureChecked)
        : m_target(target), m_file(file), m_kind(kind), m_limit(allocationLimitMegabytes),
          m_bytesPerPixel(bytesPerPixel), m_structureChecked(structureChecked)
    { }

    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        CheckSize(width, height, m_limit, m_bytesPerPixel, m_kind);
        CheckStructure();
        m_target.Begin(width, height, decoderBytes);
        m_begun = true;
    }
    std::uint32_t *Pixels() override { return m_target.Pixels(); }
    void RowsDone(int rows) override { m_target.RowsDone(rows); }
    PixelComposition Composition() const override { return m_target.Composition(); }

    void CheckStructure()
    {
        if (m_structureChecked)
            return;
        m_structureChecked = true;
        if (const std::string reason = StructureDamage(m_kind, m_file); !reason.empty())
            FailDamagedData(FormatName(m_kind), reason);
    }
    bool Begun() const { return m_begun; }

private:
    PictureSink &m_target;
    std::span<const std::uint8_t> m_file;
    PictureFormat m_kind;
    int m_limit;
    int m_bytesPerPixel;
    bool m_structureChecked;
    bool m_begun = false;
};

void DecodeChecked(std::span<const std::uint8_t> file, PictureSink &sink,
                   int allocationLimitMegabytes)
{
    if (file.empty())
        FailUndecodable("the file is empty");
    const std::optional<PictureFormat> kind = PictureFormatOf(file);
    if (!kind)
        FailUndecodable("not a BMP, GIF, JPEG, PNG or WebP picture");
    // A PNG of 16 bits a channel counts 8 bytes a pixel against the limit, as it always has.
    const int bytesPerPixel
        = *kind == PictureFormat::Png && file.size() > 24 && file[24] == 16 ? 8 : 4;

    // The order of the checks is the order of the answers: a PNG's chunks and a WebP's container
    // first; the size that a BMP or GIF header states before its structure, so that a header
    // claiming a huge picture is "too wide" rather than "cut"; a JPEG's size once libjpeg has
    // read its header.
    CheckedSink checked(sink, file, *kind, allocationLimitMegabytes, bytesPerPixel, false);
    if (*kind == PictureFormat::Png || *kind == PictureFormat::Webp)
        checked.CheckStructure();
    if (const auto stated = StatedSize(*kind, file))
        CheckSize(stated->width, stated->height, allocationLimitMegabytes, bytesPerPixel, *kind);
    if (*kind == PictureFormat::Bmp || *kind == PictureFormat::Gif)
        checked.CheckStructure();

    try {
        switch (*kind) {
        case PictureFormat::Bmp:
            DecodeBmp(file, checked);
            break;
        case PictureFormat::Jpeg:
            DecodeJpeg(file, checked);
            break;
        case PictureFormat::Gif:
            DecodeGif(file, checked);
            break;
        case PictureFormat::Png:
            DecodePng(file, checked);
            break;
        case PictureFormat::Webp:
            DecodeWebp(file, checked);
            break;
        }
    } catch (const ConversionError &error) {
        // A file whose decoder fails before it knows the size is answered by its structure,
        // as when the checks all came before decoding.
        if (!checked.Begun() && error.Kind() == ErrorKind::PictureUndecodable)
            checked.CheckStructure();
        throw;
    }
}

} // namespace

void DecodePicture(std::span<const std::uint8_t> file, PictureSink &sink,
                   int allocationLimitMegabytes)
{
    // The libraries allocate with new in places (tables, rows); a failure there is still a
    // picture too large to load.
    try {
        DecodeChecked(file, sink, allocationLimitMegabytes);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory, "not enough memory to load the picture");
    }
}

DecodedPicture DecodedPictureOf(std::span<const std::uint8_t> file, int allocationLimitMegabytes,
                                const PixelComposition &composition)
{
    DecodedPicture picture;
    picture.composition = composition;
    DecodePicture(file, picture, allocationLimitMegabytes);
    return picture;
}

} // namespace tesselka
