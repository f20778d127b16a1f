#include "picture/picture_decoder.h"

#include "engine/conversion_error.h"
#include "engine/picture_limits.h"

#include "picture/bmp/bmp_decoder.h"
#include "picture/damaged_data.h"
#include "picture/gif/gif_decoder.h"
#include "picture/jpeg/jpeg_decoder.h"
#include "picture/png/png_decoder.h"
#include "picture/png/png_structure.h"
#include "picture/webp/webp_decoder.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace tesselka {

namespace {

[[noreturn]] void FailUndecodable(const std::string &reason)
{
    throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture(reason));
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// When a format's structure check runs, which is the order of the answers: a PNG's chunks and a
// WebP's container before anything else; the size that a BMP or GIF header states before its
// structure, so that a header claiming a huge picture is "too wide" rather than "cut"; a JPEG's
// once libjpeg has read its header and found the size.
enum class StructureCheck { First, AfterStatedSize, AtBegin };

// How each format is read: when its structure is checked, the bytes a decoded pixel counts against
// the loader's limit, the most pixels the format takes (0: no limit of its own), and its decoder.
struct FormatReader
{
    PictureFormat format;
    StructureCheck check;
    int (*bytesPerPixel)(std::span<const std::uint8_t> file);
    std::int64_t maxPixels;
    void (*decode)(std::span<const std::uint8_t> file, PictureSink &sink);
};

int FourBytes(std::span<const std::uint8_t>)
{
    return 4;
}

// clang-format off
constexpr std::array<FormatReader, 5> kReaders = {{
    {PictureFormat::Bmp,  StructureCheck::AfterStatedSize, FourBytes,         0,             DecodeBmp},
    {PictureFormat::Gif,  StructureCheck::AfterStatedSize, FourBytes,         kMaxGifPixels, DecodeGif},
    {PictureFormat::Jpeg, StructureCheck::AtBegin,         FourBytes,         0,             DecodeJpeg},
    {PictureFormat::Png,  StructureCheck::First,           PngBytesPerPixel,  0,             DecodePng},
    {PictureFormat::Webp, StructureCheck::First,           FourBytes,         0,             DecodeWebp},
}};
// clang-format on
static_assert(std::ranges::all_of(kReaders,
                                  [](const FormatReader &entry) {
                                      return &entry
                                          == &kReaders[static_cast<std::size_t>(entry.format)];
                                  }),
              "the table holds the formats in the order of PictureFormat");

void CheckSize(std::int64_t width, std::int64_t height, int allocationLimitMegabytes,
               int bytesPerPixel, const FormatReader &reader)
{
    CheckPictureWidth(width);
    if (reader.maxPixels > 0 && width * height > reader.maxPixels) {
        throw ConversionError(ErrorKind::PictureTooLarge,
                              "picture is " + std::to_string(width) + " x " + std::to_string(height)
                                  + " pixels; at most " + std::to_string(reader.maxPixels)
                                  + " are supported in a " + FormatName(reader.format));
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
    CheckedSink(PictureSink &target, std::span<const std::uint8_t> file, const FormatReader &reader,
                int allocationLimitMegabytes, int bytesPerPixel)
        : m_target(target), m_file(file), m_reader(reader), m_limit(allocationLimitMegabytes),
          m_bytesPerPixel(bytesPerPixel)
    { }

    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        CheckSize(width, height, m_limit, m_bytesPerPixel, m_reader);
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
        if (const std::string reason = StructureDamage(m_reader.format, m_file); !reason.empty())
            FailDamagedData(FormatName(m_reader.format), reason);
    }
    bool Begun() const { return m_begun; }

private:
    PictureSink &m_target;
    std::span<const std::uint8_t> m_file;
    const FormatReader &m_reader;
    int m_limit;
    int m_bytesPerPixel;
    bool m_structureChecked = false;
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
    const FormatReader &reader = kReaders[static_cast<std::size_t>(*kind)];
    const int bytesPerPixel = reader.bytesPerPixel(file);

    CheckedSink checked(sink, file, reader, allocationLimitMegabytes, bytesPerPixel);
    if (reader.check == StructureCheck::First)
        checked.CheckStructure();
    if (const auto stated = StatedSize(*kind, file))
        CheckSize(stated->width, stated->height, allocationLimitMegabytes, bytesPerPixel, reader);
    if (reader.check == StructureCheck::AfterStatedSize)
        checked.CheckStructure();

    try {
        reader.decode(file, checked);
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

} // namespace tesselka
