#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselka {

// A read-only view of a picture file's bytes for the structure checks, which answers "the file
// ends here" (Has) instead of reading past it: offsets and counts are signed 64-bit, so that a
// header's sizes can be added to them without overflow.
class FileBytes
{
public:
    explicit FileBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }

    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    bool Has(std::int64_t at, std::int64_t count) const
    {
        return at >= 0 && count >= 0 && at + count <= Size();
    }
    std::uint32_t At(std::int64_t at) const { return m_bytes[static_cast<std::size_t>(at)]; }
    std::uint32_t Little(std::int64_t at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | At(at + i);
        return value;
    }
    std::uint32_t Big(std::int64_t at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | At(at + i);
        return value;
    }
    const std::uint8_t *Data(std::int64_t at) const
    {
        return m_bytes.data() + static_cast<std::size_t>(at);
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

} // namespace tesselka
