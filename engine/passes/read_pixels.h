#pragma once

#include "engine/picture_sink.h"
#include "engine/transparent_color.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tesselka {

class PixelGrid;
class RunContext;

// How ReadPixels turns the decoder's pixels into the Color plane.
struct ReadPixelsOptions
{
    // How the decoder composes pixels that are not opaque (kept transparent, or laid over the
    // background).
    PixelComposition composition;
    // The colour whose pixels become transparent once composed, if any.
    std::optional<std::uint32_t> transparentColor;
};

// ReadPixels, the pass that a decoder drives: the run hands it to RunHost::LoadPicture as the
// picture's sink. Begin has the grid made for the picture's size (`createGrid`, which checks the
// width and the memory first and throws what refuses the picture) and starts the pass; the
// decoder writes the Color plane, composed as the options say; each RowsDone turns the
// transparent colour of the new rows, which hold their final colours, into transparent pixels,
// and makes the pass's yields (one a pixel) and progress lines for them, in the order and number
// that a sweep over the finished plane makes them.
class ReadPixels final : public PictureSink
{
public:
    // Makes `grid` a grid for a picture of width x height whose decoder holds `decoderBytes`
    // of its own.
    using CreateGrid = std::function<void(int width, int height, std::size_t decoderBytes)>;

    ReadPixels(PixelGrid &grid, const ReadPixelsOptions &options, RunContext &run,
               CreateGrid createGrid);

    void Begin(int width, int height, std::size_t decoderBytes) override;
    std::uint32_t *Pixels() override;
    void RowsDone(int rows) override;
    PixelComposition Composition() const override { return m_options.composition; }

    // Whether the decoder began (the grid is made), and how many rows it finished.
    bool Begun() const { return m_begun; }
    int Rows() const { return m_rows; }

private:
    PixelGrid &m_grid;
    ReadPixelsOptions m_options;
    RunContext &m_run;
    CreateGrid m_createGrid;
    bool m_begun = false;
    int m_rows = 0;
};

// Turns every pixel of `color` in rows `from` to `to` - 1 of the Color plane into kTransparent.
void MarkTransparentColor(PixelGrid &grid, int from, int to, std::uint32_t color);

} // namespace tesselka
