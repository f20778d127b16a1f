// The floor of a whole process: a C++ program that links the same codec libraries as tesselka-cli
// (libjpeg-turbo, libspng, giflib, libwebp, zlib and the C++ runtime), writes a one-byte file and syncs it,
// as tesselka-cli syncs its page. What a run of tesselka-cli on a tiny picture takes beyond this
// is its own: bench/decoders.sh times the two side by side.
//   start_baseline FILE

#include <fcntl.h>
#include <gif_lib.h>
#include <spng.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#include <string>

// clang-format off
#include <cstdio> // jpeglib.h uses FILE without declaring it
#include <jpeglib.h>
// clang-format on

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: start_baseline FILE\n");
        return 2;
    }
    // One call into each library, so that the linker keeps every one of them and the dynamic
    // loader maps and relocates them as it does for tesselka-cli.
    jpeg_error_mgr errors{};
    jpeg_std_error(&errors);
    const char *gifError = GifErrorString(D_GIF_ERR_OPEN_FAILED);
    const std::string versions
        = std::string(spng_version_string()) + (gifError ? gifError : "") + zlibVersion()
        + std::to_string(WebPGetDecoderVersion() + WebPGetDemuxVersion());

    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const char byte = versions.empty() ? '0' : '1';
    const bool written = ::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written ? 0 : 1;
}
