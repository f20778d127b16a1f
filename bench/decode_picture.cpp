// Decodes one picture file as a run decodes it, into a Color plane allocated as the run's grid
// allocates its planes, and exits: the decoder alone, whole process, to set beside
// `djpeg -outfile /dev/null` (bench/decoders.sh).
//   decode_picture FILE

#include "engine/conversion_error.h"
#include "engine/output/large_block.h"
#include "engine/picture_sink.h"

#include "picture/picture_loader.h"

#include <cstdint>
#include <cstdio>

namespace {

class PlaneSink final : public tesselka::PictureSink
{
public:
    ~PlaneSink() override
    {
        if (m_plane != nullptr)
            tesselka::FreeLargeBlock(m_plane, m_bytes);
    }
    void Begin(int width, int height, std::size_t) override
    {
        m_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        m_plane = static_cast<std::uint32_t *>(tesselka::AllocateLargeBlock(m_bytes));
    }
    std::uint32_t *Pixels() override { return m_plane; }
    void RowsDone(int rows) override { m_rows = rows; }
    tesselka::PixelComposition Composition() const override { return {}; } // over white

    std::uint32_t Last() const { return m_plane[m_bytes / 4 - 1]; }
    int Rows() const { return m_rows; }

private:
    std::uint32_t *m_plane = nullptr;
    std::size_t m_bytes = 0;
    int m_rows = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_picture FILE\n");
        return 2;
    }
    try {
        PlaneSink sink;
        tesselka::LoadPicture(argv[1], sink);
        // The last word, so that nothing of the decoding can be left out.
        return sink.Rows() > 0 && sink.Last() != 0xFFFFFFFFu ? 0 : 1;
    } catch (const tesselka::ConversionError &error) {
        std::fprintf(stderr, "decode_picture: %s\n", error.what());
        return 1;
    }
}
