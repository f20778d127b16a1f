// Cells and bytes of the tables of a set of pictures, with the default options, with both skip
// options, with --exact, and the minimum partition into rectangles of one colour (the exact
// tiling without its guards): the figures of the README's table. Prints one line per option set
// with the totals over all pictures given, e.g.
//   exact_cells /usr/share/icons/Adwaita/48x48/*/*.png
#include "bench/color_plane.h"
#include "engine/context/run_host.h"
#include "engine/conversion_error.h"
#include "engine/run/conversion.h"
#include "engine/tiling/exact_tiling.h"
#include "picture/picture_loader.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/quiet_host.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

namespace {

using namespace tesselka;

class MemoryHost final : public test::QuietHost
{
public:
    explicit MemoryHost(Picture picture) : m_picture(std::move(picture)) { }
    void LoadPicture(const std::filesystem::path &, PictureSink &sink) override
    {
        SendPicture(m_picture, sink);
    }

private:
    Picture m_picture;
};

class Quiet final : public TilingObserver
{
public:
    void Work(long long) override { }
    void Line(int, int) override { }
};

} // namespace

int main(int argc, char **argv)
{
    struct Total
    {
        const char *name;
        long long cells = 0, bytes = 0;
    };
    Total totals[] = {{"default options"}, {"both skip options"}, {"--exact"}};
    long long minimum = 0;
    int pictures = 0;
    const auto out = std::filesystem::temp_directory_path() / "tesselka-exact-cells.html";
    for (int a = 1; a < argc; ++a) {
        try {
            const Picture picture = LoadDecodedPicture(argv[a]).TakePicture();
            for (int k = 0; k < 3; ++k) {
                ConversionSettings s;
                s.ImagePath = "in-memory.png";
                s.ColspanSkipTopLine = s.RowspanSkipLeftLine = k == 1;
                s.Exact = k == 2;
                MemoryHost host(picture);
                Conversion conversion(host);
                conversion.RunConversion(s, out);
                totals[k].cells += conversion.CellCount();
                totals[k].bytes += conversion.BytesWritten();
            }
            const std::vector<std::int32_t> color = bench::ColorPlane(picture);
            std::vector<std::int32_t> colSpan(color.size(), 0), rowSpan(color.size(), 0);
            Quiet quiet;
            ExactTilingOptions bare;
            bare.guards = false;
            minimum += TileExactly(color.data(), picture.width, picture.height, colSpan.data(),
                                   rowSpan.data(), quiet, bare)
                           .cells;
            ++pictures;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.what());
        }
    }
    std::filesystem::remove(out);
    std::printf("%d pictures\n%-20s %12s %8s %14s\n", pictures, "options", "cells", "vs min",
                "bytes");
    for (const Total &t : totals) {
        std::printf("%-20s %12lld %7.2f%% %14lld\n", t.name, t.cells,
                    minimum ? 100.0 * static_cast<double>(t.cells - minimum) / static_cast<double>(minimum) : 0.0,
                    t.bytes);
    }
    std::printf("%-20s %12lld\n", "minimum partition", minimum);
    return 0;
}
