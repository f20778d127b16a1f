// Writes a benchmark picture as BMP: make_picture KIND WIDTH HEIGHT OUT.bmp [PERCENT]
// KIND is photo, flat, dots, lattice or noise; PERCENT is the share of white dots (dots, 10 unless
// given) or the lattice's spacing (lattice).
#include "bench_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char *argv[])
{
    tesselka::bench::Kind kind{};
    if ((argc != 5 && argc != 6) || !tesselka::bench::KindNamed(argv[1], kind)) {
        std::fputs("usage: make_picture photo|flat|dots|lattice|noise WIDTH HEIGHT OUT.bmp [PERCENT]\n",
                   stderr);
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int percent = argc == 6 ? std::atoi(argv[5]) : 10;
    if (width < 1 || height < 1 || percent < 0 || percent > 100) {
        std::fputs("make_picture: WIDTH and HEIGHT must be at least 1, PERCENT from 0 to 100\n",
                   stderr);
        return 2;
    }
    if (!tesselka::bench::WriteBmp(tesselka::bench::MakePicture(kind, width, height, percent),
                                   argv[4])) {
        std::fprintf(stderr, "make_picture: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
