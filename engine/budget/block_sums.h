#pragma once

#include "engine/tiling/exact_tiling.h"
#include "engine/transparent_color.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselka::budget {

// The sums of a rectangle's pixels: red, green and blue over its opaque pixels (a transparent
// pixel counts 0 in each), and its count of transparent pixels.
struct Sum
{
    std::int64_t r = 0, g = 0, b = 0;
    std::int64_t transparent = 0;

    Sum operator-(const Sum &o) const
    {
        return {r - o.r, g - o.g, b - o.b, transparent - o.transparent};
    }
};

// The picture's sums over every rectangle of whole blocks in four reads each: the sums over the
// rectangles from the top left corner to every corner of the blocks (a summed-area table of the
// block grid; blocks of blockWidth x blockHeight pixels, the last ones in a row or column
// narrower where the picture ends), red, green and blue side by side, and the transparent
// pixels' counts in a table of their own when the picture has any. T is the word of a sum: 32
// bits hold them as long as a picture's whole sum does, since the reads that make a rectangle's
// sum then wrap back to it exactly (at most 16,843,009 pixels); beyond that 64.
template<typename T>
class BlockSums
{
public:
    // The largest picture whose sums the word T holds.
    static constexpr std::uint64_t kMostPixels = static_cast<std::uint64_t>(T(~T(0))) / 255;

    BlockSums(const std::int32_t *color, int width, int height, int blockWidth, int blockHeight,
              bool transparent, TilingObserver &observer)
        : m_columns((width + blockWidth - 1) / blockWidth),
          m_stride(static_cast<std::size_t>(m_columns) + 1)
    {
        const int rows = (height + blockHeight - 1) / blockHeight;
        const std::size_t vertices = m_stride * (static_cast<std::size_t>(rows) + 1);
        m_rgb.assign(3 * vertices, 0);
        if (transparent)
            m_transparent.assign(vertices, 0);
        // The sums over the rows so far of the pixels left of each block's edge, made a row at a
        // time and kept at the blocks' lower edges.
        std::vector<T> rgb(3 * m_stride, 0);
        std::vector<std::uint32_t> clear(transparent ? m_stride : 0, 0);
        for (int y = 0; y < height; ++y) {
            const std::int32_t *row
                = color + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            T r = 0, g = 0, b = 0;
            std::uint32_t t = 0;
            for (int i = 0; i < m_columns; ++i) {
                const int end = std::min(width, (i + 1) * blockWidth);
                for (int x = i * blockWidth; x < end; ++x) {
                    const auto c = static_cast<std::uint32_t>(row[x]);
                    if (c != kTransparent) {
                        r += c & 0xFF;
                        g += (c >> 8) & 0xFF;
                        b += (c >> 16) & 0xFF;
                    } else {
                        ++t;
                    }
                }
                const std::size_t at = 3 * (static_cast<std::size_t>(i) + 1);
                rgb[at] += r;
                rgb[at + 1] += g;
                rgb[at + 2] += b;
                if (transparent)
                    clear[static_cast<std::size_t>(i) + 1] += t;
            }
            if ((y + 1) % blockHeight == 0 || y + 1 == height) {
                const std::size_t j = static_cast<std::size_t>((y + blockHeight) / blockHeight);
                std::copy(rgb.begin(), rgb.end(),
                          m_rgb.begin() + static_cast<std::ptrdiff_t>(3 * j * m_stride));
                if (transparent)
                    std::copy(clear.begin(), clear.end(),
                              m_transparent.begin() + static_cast<std::ptrdiff_t>(j * m_stride));
            }
            observer.Work(width);
        }
    }

    // The sums over the w x h blocks whose top left block is (x, y).
    Sum At(int x, int y, int w, int h) const
    {
        const std::size_t a = static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x);
        const std::size_t b = a + static_cast<std::size_t>(w);
        const std::size_t c = a + static_cast<std::size_t>(h) * m_stride;
        const std::size_t d = c + static_cast<std::size_t>(w);
        Sum s;
        s.r = Read(0, a, b, c, d);
        s.g = Read(1, a, b, c, d);
        s.b = Read(2, a, b, c, d);
        if (!m_transparent.empty()) {
            s.transparent = static_cast<std::int64_t>(static_cast<std::uint32_t>(
                m_transparent[d] - m_transparent[b] - m_transparent[c] + m_transparent[a]));
        }
        return s;
    }

    std::uint64_t Bytes() const
    {
        return m_rgb.size() * sizeof(T) + m_transparent.size() * sizeof(std::uint32_t);
    }

private:
    std::int64_t Read(int channel, std::size_t a, std::size_t b, std::size_t c, std::size_t d) const
    {
        const std::size_t k = static_cast<std::size_t>(channel);
        // In the word's own arithmetic, which wraps back to the rectangle's sum.
        const T sum = static_cast<T>(m_rgb[3 * d + k] - m_rgb[3 * b + k] - m_rgb[3 * c + k]
                                     + m_rgb[3 * a + k]);
        return static_cast<std::int64_t>(sum);
    }

    int m_columns;
    std::size_t m_stride;
    std::vector<T> m_rgb;
    std::vector<std::uint32_t> m_transparent;
};

} // namespace tesselka::budget
