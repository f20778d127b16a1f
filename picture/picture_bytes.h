#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

namespace tesselka {

// A picture file's bytes in memory, in one block from malloc: it grows with realloc, which moves
// a large block's pages rather than copying them, and nothing clears bytes that a read is about
// to fill.
class PictureBytes
{
public:
    PictureBytes() = default;

    // Room for `capacity` bytes, the size unchanged. Throws std::bad_alloc.
    void Reserve(std::size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        void *grown = std::realloc(m_data.get(), capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        static_cast<void>(m_data.release());
        m_data.reset(static_cast<std::uint8_t *>(grown));
        m_capacity = capacity;
    }
    std::uint8_t *Data() { return m_data.get(); }
    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_capacity; }
    void SetSize(std::size_t size) { m_size = size < m_capacity ? size : m_capacity; }
    std::span<const std::uint8_t> View() const { return {m_data.get(), m_size}; }

private:
    struct Free
    {
        void operator()(std::uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace tesselka
