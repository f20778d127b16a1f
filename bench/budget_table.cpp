// The table of one picture within a budget, as TileBudget makes it (the exact table where it
// fits, the budget tiling's otherwise), written by the engine's table pass and file writer, for
// bench/budget_quality.py:
//   budget_table [--no-cell-size] [--compact] [--transparent] BYTES PICTURE OUT.html
// Prints one line: the file's bytes, the cells, whether it is lossy, the pixels of a slot of its
// grid, the PSNR of the rectangles against the picture and the pass's time. With BYTES below the
// smallest table, prints that table's size and exits 1.
#include "engine/budget/budget_tiling.h"
#include "engine/context/run_context.h"
#include "engine/conversion_error.h"
#include "engine/html/html_table.h"
#include "engine/passes/budget_pass.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_options.h"
#include "tests/support/html_file.h"
#include "tests/support/html_lines.h"

#include "bench/color_plane.h"
#include "picture/picture_loader.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/quiet_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace tesselka;

class NoPictureHost final : public test::QuietHost
{
public:
    void LoadPicture(const std::filesystem::path &, PictureSink &) override { }
};

} // namespace

int main(int argc, char **argv)
{
    BudgetTilingOptions options;
    PixelComposition composition;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        if (std::strcmp(argv[a], "--no-cell-size") == 0)
            options.text.noCellSize = true;
        else if (std::strcmp(argv[a], "--compact") == 0)
            options.text.compact = true;
        else if (std::strcmp(argv[a], "--transparent") == 0)
            composition.keepTransparent = true;
    }
    if (argc - a != 3) {
        std::fprintf(stderr,
                     "usage: budget_table [--no-cell-size] [--compact] [--transparent] "
                     "BYTES PICTURE OUT.html\n");
        return 2;
    }
    options.maxBytes = std::strtoull(argv[a], nullptr, 10);
    try {
        const Picture picture
            = LoadDecodedPicture(argv[a + 1], kPictureAllocationLimitMegabytes, composition)
                  .TakePicture();
        PixelGrid grid(picture.width, picture.height);
        const std::vector<std::int32_t> color = bench::ColorPlane(picture);
        std::copy(color.begin(), color.end(), grid.ColorPlane());
        TableOptions table;
        table.noCellSize = options.text.noCellSize;
        table.compact = options.text.compact;
        NoPictureHost host;
        RunContext run(host);
        run.Begin(2);
        // The cores of the machine, as a run of one picture has them.
        run.SetThreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        BudgetOutcome outcome;
        const auto start = std::chrono::steady_clock::now();
        try {
            TileBudget(grid, BudgetOptions{options.maxBytes, 0, table, &outcome}, run);
        } catch (const ConversionError &e) {
            if (e.Kind() != ErrorKind::TableTooLarge)
                throw;
            const std::string message = e.what();
            std::printf("smallest %s\n", message.substr(message.rfind("takes ") + 6).c_str());
            return 1;
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The lossy grid's slots are blocks of the picture: its cells the cell size times them.
        table.cellWidth *= outcome.blockWidth;
        table.cellHeight *= outcome.blockHeight;
        HtmlLines lines(grid.Height() - 1);
        const long long cells = BuildHtmlTable(grid, table, lines, run);
        const long long written = WriteHtmlFile(lines, argv[a + 2], true);
        std::printf("bytes %lld written %lld cells %lld lossy %d block %dx%d psnr %.3f seconds "
                    "%.4f\n",
                    written, written, cells, outcome.lossy ? 1 : 0, outcome.blockWidth,
                    outcome.blockHeight, outcome.psnr, seconds);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[a + 1], e.what());
        return 1;
    }
    return 0;
}
