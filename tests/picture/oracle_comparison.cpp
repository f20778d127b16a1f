/*
 * Checks a decoder against Qt on the same file bytes, pixel by pixel, once a failure in Qt itself
 * and a difference in size are ruled out.
 */
#include "tests/picture/oracle_comparison.h"

#include "tests/picture/qt_oracle.h"
#include "tests/support/decoded_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tesselka::test {

void ExpectDecodedAsQt(Decoder decode, const std::vector<std::uint8_t> &file)
{
    DecodedPicture decoded;
    decode(file, decoded);
    EXPECT_EQ(decoded.rowsDone, decoded.height);
    const OraclePicture oracle = QtDecoded(file);
    ASSERT_TRUE(oracle.error.empty()) << "Qt: " << oracle.error;
    // These stop the test, because the loops below index both pictures by the oracle's size.
    ASSERT_EQ(decoded.width, oracle.width);
    ASSERT_EQ(decoded.height, oracle.height);
    int differing = 0;
    std::string first;
    for (int y = 0; y < oracle.height; ++y) {
        for (int x = 0; x < oracle.width; ++x) {
            const std::uint32_t want = oracle.words[static_cast<std::size_t>(y * oracle.width + x)];
            const std::uint32_t got = decoded.At(x, y);
            if (got == want)
                continue;
            // Every difference is counted but only five are spelled out; at most 50 characters
            // each, they fit in the buffer.
            if (++differing <= 5) {
                char line[80];
                std::snprintf(line, sizeof line, " (%d, %d) %06X, Qt %06X;", x, y, got, want);
                first += line;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differ:" << first;
}

} // namespace tesselka::test
