// WebP pictures and animations encoded by libwebp, decoded by DecodeWebp and by Qt's WebP reader
// (its image formats plugin) composed as the loader composes pictures with alpha: the same words.

#include "picture/webp/webp_decoder.h"
#include "tests/picture/oracle_comparison.h"
#include "tests/picture/qt_oracle.h"
#include "tests/support/webp_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// R, G, B, A of a picture whose colours and alphas change from pixel to pixel; `alpha` false
// makes it opaque, else every alpha appears, 0 and 255 among them.
std::vector<std::uint8_t> Pattern(int width, int height, bool alpha, int seed)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.push_back(static_cast<std::uint8_t>(x * 7 + seed));
            rgba.push_back(static_cast<std::uint8_t>(y * 9 + seed * 3));
            rgba.push_back(static_cast<std::uint8_t>((x * y) ^ seed));
            rgba.push_back(alpha ? static_cast<std::uint8_t>(x * 13 + y * 5) : 255);
        }
    }
    return rgba;
}

std::vector<std::uint8_t> Still(int width, int height, bool alpha, bool lossless, int seed = 0)
{
    return WebpStill(width, height, Pattern(width, height, alpha, seed), lossless);
}

struct WebpCase
{
    const char *name;
    std::vector<std::uint8_t> file;
};

std::vector<WebpCase> WebpCases()
{
    const auto frame = [](int x, int y, std::vector<std::uint8_t> still, bool blend = true) {
        return WebpFrame{x, y, blend, std::move(still)};
    };
    return {
        {"Lossy", Still(64, 48, false, false)},
        {"LossyOddSize", Still(37, 29, false, false)},
        {"LossyAlpha", Still(64, 48, true, false)},
        {"Lossless", Still(64, 48, false, true)},
        {"LosslessAlpha", Still(64, 48, true, true)},
        {"OnePixel", Still(1, 1, true, true)},
        {"OneColumn", Still(1, 40, false, false)},
        {"AnimationFirstFrameWhole",
         WebpAnimation(
             40, 30, true, 0xFF0000FF,
             {frame(0, 0, Still(40, 30, true, true)), frame(0, 0, Still(40, 30, false, true, 9))})},
        {"AnimationFirstFrameLossy",
         WebpAnimation(40, 30, true, 0,
                       {frame(0, 0, Still(40, 30, true, false)),
                        frame(2, 2, Still(10, 10, false, false, 9))})},
        {"AnimationSmallerFirstFrame",
         WebpAnimation(40, 30, true, 0xFF00FF00,
                       {frame(6, 4, Still(21, 13, false, true)),
                        frame(0, 0, Still(40, 30, false, true, 9))})},
        {"AnimationSmallerTranslucentFirstFrame",
         WebpAnimation(40, 30, true, 0, {frame(6, 4, Still(21, 13, true, true))})},
        {"AnimationSmallerFirstFrameNoBlend",
         WebpAnimation(40, 30, true, 0, {frame(10, 8, Still(12, 20, false, false), false)})},
    };
}

TEST(WebpAgainstQt, DecodesWhatQtDecoded)
{
    if (!QtReads("webp"))
        GTEST_SKIP() << "Qt's WebP reader is not installed (qt6-image-formats-plugins)";
    for (const WebpCase &c : WebpCases()) {
        SCOPED_TRACE(c.name);
        ExpectDecodedAsQt(DecodeWebp, c.file);
    }
}

} // namespace
} // namespace tesselka::test
