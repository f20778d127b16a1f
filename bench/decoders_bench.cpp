// The decoders of picture/ on files of each format made from the benchmark pictures: a photo of 12
// megapixels (4000 x 3000, nearly every pixel its own colour), a flat picture of 12 megapixels
// (large areas of one colour, which the formats compress well) and an icon of 16 x 16. Each
// decodes the whole file in memory into a DecodedPicture whose plane is allocated once. Items are
// pixels, bytes the file's.
#include "bench_pictures.h"
#include "encoded_pictures.h"
#include "picture/gif/gif_decoder.h"
#include "picture/png/png_decoder.h"
#include "picture/webp/webp_decoder.h"
#include "tests/support/decoded_picture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <vector>

namespace tesselka {
namespace {

using bench::Kind;

enum class Encoding { Png, PngInterlaced, Gif, WebpLossy, WebpLossless };

// The file of each encoding, kind and size, made once for all the benchmarks that use it.
const std::vector<std::uint8_t> &File(Encoding encoding, Kind kind, int width, int height)
{
    static std::map<std::tuple<Encoding, Kind, int, int>, std::vector<std::uint8_t>> files;
    const auto key = std::tuple{encoding, kind, width, height};
    auto found = files.find(key);
    if (found != files.end())
        return found->second;
    const Picture picture = bench::MakePicture(kind, width, height);
    std::vector<std::uint8_t> bytes;
    switch (encoding) {
    case Encoding::Png:
    case Encoding::PngInterlaced:
        bytes = bench::EncodePng(picture, encoding == Encoding::PngInterlaced);
        break;
    case Encoding::Gif:
        bytes = bench::EncodeGif(picture);
        break;
    case Encoding::WebpLossy:
    case Encoding::WebpLossless:
        bytes = bench::EncodeWebp(picture, encoding == Encoding::WebpLossless);
        break;
    }
    return files.emplace(key, std::move(bytes)).first->second;
}

void Decode(benchmark::State &state, Encoding encoding,
            void (*decode)(std::span<const std::uint8_t>, PictureSink &))
{
    const auto kind = static_cast<Kind>(state.range(0));
    const auto width = static_cast<int>(state.range(1));
    const auto height = static_cast<int>(state.range(2));
    const std::vector<std::uint8_t> &file = File(encoding, kind, width, height);
    DecodedPicture picture;
    for (auto _ : state) {
        decode(file, picture);
        benchmark::DoNotOptimize(picture.words.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (const Kind kind : {Kind::Photo, Kind::Flat})
        b->Args({static_cast<int>(kind), 4000, 3000});
    b->Args({static_cast<int>(Kind::Photo), 16, 16});
    b->Unit(benchmark::kMillisecond);
    b->ArgNames({"flat", "width", "height"});
}

void BM_DecodePng(benchmark::State &state)
{
    Decode(state, Encoding::Png, DecodePng);
}
void BM_DecodePngInterlaced(benchmark::State &state)
{
    Decode(state, Encoding::PngInterlaced, DecodePng);
}
void BM_DecodeGif(benchmark::State &state)
{
    Decode(state, Encoding::Gif, DecodeGif);
}
void BM_DecodeWebpLossy(benchmark::State &state)
{
    Decode(state, Encoding::WebpLossy, DecodeWebp);
}
void BM_DecodeWebpLossless(benchmark::State &state)
{
    Decode(state, Encoding::WebpLossless, DecodeWebp);
}

BENCHMARK(BM_DecodePng)->Apply(Sizes);
BENCHMARK(BM_DecodePngInterlaced)->Apply(Sizes);
BENCHMARK(BM_DecodeGif)->Apply(Sizes);
BENCHMARK(BM_DecodeWebpLossy)->Apply(Sizes);
BENCHMARK(BM_DecodeWebpLossless)->Apply(Sizes);

} // namespace
} // namespace tesselka
