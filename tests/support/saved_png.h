#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tesselka::test {

// Writes an 8-bit RGB PNG of `width` x `height` to `path` whose pixel (x, y) is color(x, y), as
// 0xRRGGBB: the larger pictures that end-to-end cases need, made without a toolkit.
void SavePng(const std::filesystem::path &path, int width, int height,
             const std::function<std::uint32_t(int, int)> &color);

} // namespace tesselka::test
