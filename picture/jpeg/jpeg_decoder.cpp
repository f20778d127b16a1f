#include "picture/jpeg/jpeg_decoder.h"

#include "engine/conversion_error.h"

#include "picture/damaged_data.h"
#include "picture/jpeg/exif_orientation.h"
#include "picture/jpeg/jpeg_warnings.h"

#include <csetjmp>
#include <cstddef>
#include <string>
#include <vector>

// clang-format off
#include <cstdio> // jpeglib.h uses FILE without declaring it
#include <jpeglib.h>
// the codes of libjpeg's messages, which need jpeglib.h first
#include <jerror.h>
// clang-format on

namespace tesselka {

namespace {

// libjpeg reports errors by calling error_exit, which must not return. It jumps back to the
// setjmp of the call that is under way (Guarded below), and no C++ object lives in the frames
// in between, so that nothing is left undestroyed. Warnings go to output_message, which libjpeg
// calls for the first warning only; it is kept, never printed.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char error[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
    std::string unsupported; // the project's words for a valid JPEG of a kind libjpeg does not read
};

// Valid JPEGs that libjpeg-turbo does not decode, in the project's words: a sample precision
// other than 8 bits (12-bit medical and camera files), and the lossless and hierarchical
// processes. The browsers do not draw them either.
std::string UnsupportedKind(const jpeg_error_mgr &error)
{
    if (error.msg_code == JERR_BAD_PRECISION)
        return std::to_string(error.msg_parm.i[0]) + "-bit JPEG is not supported";
    if (error.msg_code == JERR_SOF_UNSUPPORTED) {
        const int marker = error.msg_parm.i[0];
        if (marker == 0xC3 || marker == 0xCB)
            return "lossless JPEG is not supported";
        if ((marker >= 0xC5 && marker <= 0xC7) || (marker >= 0xCD && marker <= 0xCF))
            return "hierarchical JPEG is not supported";
    }
    return {};
}

extern "C" void ExitWithError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, manager->error);
    manager->unsupported = UnsupportedKind(manager->base);
    std::longjmp(manager->jump, 1);
}

extern "C" void KeepWarning(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    if (manager->warning[0] == '\0')
        (*info->err->format_message)(info, manager->warning);
}

[[noreturn]] void FailDamaged(const char *reason)
{
    FailDamagedData("JPEG", reason);
}

// The decompressor, destroyed on every way out, exceptions from the sink included.
class Decompressor
{
public:
    Decompressor()
    {
        info.err = jpeg_std_error(&m_errors.base);
        m_errors.base.error_exit = ExitWithError;
        m_errors.base.output_message = KeepWarning;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    // Runs `call`, a few libjpeg calls and nothing that needs destroying, and throws libjpeg's
    // error as ours when one ends it.
    template<typename Call>
    void Guarded(Call call)
    {
        if (setjmp(m_errors.jump) != 0) {
            if (!m_errors.unsupported.empty())
                throw ConversionError(ErrorKind::PictureUndecodable,
                                      CannotReadPicture(m_errors.unsupported));
            FailDamaged(m_errors.error);
        }
        call();
    }
    // Throws the first warning when it says that the data is damaged.
    void CheckWarning() const
    {
        if (m_errors.warning[0] != '\0' && IsJpegDamage(m_errors.warning))
            FailDamaged(m_errors.warning);
    }

    jpeg_decompress_struct info{};

private:
    ErrorManager m_errors{};
};

// Where the stored pixel (x, y) of a picture stored `width` x `height` goes for `orientation`,
// as EXIF defines the eight (2 mirrors, 3 turns half, 4 flips, 5 transposes, 6 turns a quarter
// clockwise, 7 transverses, 8 turns a quarter anticlockwise).
struct Placement
{
    std::ptrdiff_t start; // where stored (0, y) goes, for each y: start + y * rowStep
    std::ptrdiff_t rowStep;
    std::ptrdiff_t columnStep; // from stored (x, y) to (x + 1, y)
};

Placement PlacementOf(int orientation, std::ptrdiff_t width, std::ptrdiff_t height)
{
    // The turned picture is `height` wide for 5 to 8.
    switch (orientation) {
    case 2:
        return {width - 1, width, -1};
    case 3:
        return {width * height - 1, -width, -1};
    case 4:
        return {(height - 1) * width, -width, 1};
    case 5: // (x, y) -> (y, x)
        return {0, 1, height};
    case 6: // (x, y) -> (height - 1 - y, x)
        return {height - 1, -1, height};
    case 7: // (x, y) -> (height - 1 - y, width - 1 - x)
        return {(width - 1) * height + height - 1, -1, -height};
    case 8: // (x, y) -> (y, width - 1 - x)
        return {(width - 1) * height, 1, -height};
    default:
        return {0, width, 1};
    }
}

// The Color word of one decoded pixel, for each layout libjpeg gives.
inline std::uint32_t Grey(std::uint8_t g)
{
    return g | std::uint32_t{g} << 8 | std::uint32_t{g} << 16;
}
inline std::uint32_t FromCmyk(const std::uint8_t *p)
{
    // The inverted CMYK that Adobe writes, and libjpeg hands on as it is stored: each channel
    // times K over 255, truncated, as the program has always composed it.
    const std::uint32_t k = p[3];
    return k * p[0] / 255 | (k * p[1] / 255) << 8 | (k * p[2] / 255) << 16;
}

// Bytes libjpeg holds beside the plane: the whole picture's coefficients for a progressive or
// multi-scan file (two bytes a sample), a few rows of samples otherwise, and one decoded row.
std::size_t DecoderBytes(const jpeg_decompress_struct &info)
{
    std::size_t bytes = std::size_t{info.image_width} * 4 * 2;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const std::size_t blocksWide = component.width_in_blocks;
        const std::size_t blocksHigh = info.progressive_mode || info.buffered_image
            ? component.height_in_blocks
            : static_cast<std::size_t>(component.v_samp_factor) * 3;
        bytes += blocksWide * blocksHigh * 64 * (info.progressive_mode ? 2 : 1) * 2;
    }
    return bytes;
}

} // namespace

void DecodeJpeg(std::span<const std::uint8_t> file, PictureSink &sink)
{
    Decompressor d;
    jpeg_decompress_struct &info = d.info;
    d.Guarded([&] {
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
    });

    // The Exif segment is the first APP1 that says so, wherever it stands among them: an XMP
    // segment may come first.
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        const std::span<const std::uint8_t> segment(m->data, m->data_length);
        if (m->marker == JPEG_APP0 + 1 && IsExifSegment(segment)) {
            orientation = ExifOrientation(segment);
            break;
        }
    }

    bool rgb = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        break;
    default:
        // Red, green, blue and a fourth byte: the Color layout once that byte is cleared.
        info.out_color_space = JCS_EXT_RGBX;
        rgb = true;
        break;
    }
    d.Guarded([&] { jpeg_calc_output_dimensions(&info); });
    const auto width = static_cast<std::ptrdiff_t>(info.output_width);
    const auto height = static_cast<std::ptrdiff_t>(info.output_height);
    const bool turned = SwapsSides(orientation);
    sink.Begin(static_cast<int>(turned ? height : width), static_cast<int>(turned ? width : height),
               DecoderBytes(info));
    d.CheckWarning();

    d.Guarded([&] { jpeg_start_decompress(&info); });
    d.CheckWarning();
    std::uint32_t *plane = sink.Pixels();
    const Placement place = PlacementOf(orientation, width, height);
    // Rows in place: an upright RGB picture is decoded straight into the plane.
    const bool inPlace = rgb && orientation == 1;
    const int components = info.output_components;
    std::vector<std::uint8_t> row(inPlace ? 0 : static_cast<std::size_t>(width * components));
    // The rows the sink may hear of: only once the last one is in place when the orientation
    // fills the plane from its bottom or by columns.
    const bool rowsInOrder = orientation == 1 || orientation == 2;
    // One row behind: a warning about the data of a row comes as the row after it is read, and
    // the end of the data is checked by jpeg_finish_decompress.
    int reported = 0;
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<std::ptrdiff_t>(info.output_scanline);
        JSAMPROW target = inPlace ? reinterpret_cast<JSAMPROW>(plane + y * width) : row.data();
        JDIMENSION got = 0;
        d.Guarded([&] { got = jpeg_read_scanlines(&info, &target, 1); });
        d.CheckWarning();
        if (got != 1)
            FailDamaged("");
        std::uint32_t *out = plane + place.start + y * place.rowStep;
        if (inPlace) {
            for (std::ptrdiff_t x = 0; x < width; ++x)
                out[x] &= 0x00FFFFFFu;
        } else if (rgb) {
            for (std::ptrdiff_t x = 0; x < width; ++x, out += place.columnStep)
                *out = row[std::size_t(x) * 4] | std::uint32_t{row[std::size_t(x) * 4 + 1]} << 8
                    | std::uint32_t{row[std::size_t(x) * 4 + 2]} << 16;
        } else if (components == 1) {
            for (std::ptrdiff_t x = 0; x < width; ++x, out += place.columnStep)
                *out = Grey(row[static_cast<std::size_t>(x)]);
        } else {
            for (std::ptrdiff_t x = 0; x < width; ++x, out += place.columnStep)
                *out = FromCmyk(&row[static_cast<std::size_t>(x) * 4]);
        }
        if (rowsInOrder && y > reported && (y - reported) * width >= 65536) {
            reported = static_cast<int>(y);
            sink.RowsDone(reported);
        }
    }
    d.Guarded([&] { jpeg_finish_decompress(&info); });
    d.CheckWarning();
    sink.RowsDone(static_cast<int>(turned ? width : height));
}

} // namespace tesselka
