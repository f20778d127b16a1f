// Writes a benchmark picture as BMP: make_picture photo|flat WIDTH HEIGHT OUT.bmp
#include "bench_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char *argv[])
{
    using tesselka::bench::Kind;
    if (argc != 5 || (std::string(argv[1]) != "photo" && std::string(argv[1]) != "flat")) {
        std::fputs("usage: make_picture photo|flat WIDTH HEIGHT OUT.bmp\n", stderr);
        return 2;
    }
    const Kind kind = std::string(argv[1]) == "photo" ? Kind::Photo : Kind::Flat;
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width < 1 || height < 1) {
        std::fputs("make_picture: WIDTH and HEIGHT must be at least 1\n", stderr);
        return 2;
    }
    if (!tesselka::bench::WriteBmp(tesselka::bench::MakePicture(kind, width, height), argv[4])) {
        std::fprintf(stderr, "make_picture: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
