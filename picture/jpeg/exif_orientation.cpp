/*
 * Finds the orientation in an Exif segment by walking its TIFF structure: the byte order mark, the
 * number 0x2A, the offset of the first directory, then that directory's entries. The reader
 * carries position, byte order and failure from one step to the next, so the reads must stay in
 * this order. A structure that cannot be followed gives 1.
 */
#include "picture/jpeg/exif_orientation.h"

#include <cstddef>
#include <cstring>

namespace tesselka {

namespace {

// A reader over the TIFF structure that, like a data stream, gives 0 for reads past the end and
// remembers that it went past.
class TiffReader
{
public:
    explicit TiffReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }

    bool Ok() const { return m_ok; }
    std::size_t Position() const { return m_at; }
    void SetLittleEndian(bool little) { m_little = little; }

    std::uint32_t Read(int size)
    {
        // The position never passes the size, so the subtraction cannot wrap. After one failed
        // read all later ones give 0.
        if (!m_ok || m_bytes.size() - m_at < static_cast<std::size_t>(size)) {
            m_ok = false;
            m_at = m_bytes.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t byte = m_bytes[m_at + static_cast<std::size_t>(i)];
            value = m_little ? value | byte << (8 * i) : value << 8 | byte;
        }
        m_at += static_cast<std::size_t>(size);
        return value;
    }
    // Moves by `count` bytes, back or forth; false when that leaves the data.
    bool Skip(std::int64_t count)
    {
        const std::int64_t to = static_cast<std::int64_t>(m_at) + count;
        if (!m_ok || to < 0 || to > static_cast<std::int64_t>(m_bytes.size()))
            return false;
        m_at = static_cast<std::size_t>(to);
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_little = false;
    bool m_ok = true;
};

} // namespace

bool IsExifSegment(std::span<const std::uint8_t> app1)
{
    static constexpr std::uint8_t kMagic[6] = {'E', 'x', 'i', 'f', 0, 0};
    return app1.size() >= sizeof kMagic && std::memcmp(app1.data(), kMagic, sizeof kMagic) == 0;
}

int ExifOrientation(std::span<const std::uint8_t> app1)
{
    if (!IsExifSegment(app1))
        return 1;
    TiffReader tiff(app1);
    tiff.Skip(6);
    const std::int64_t headerStart = static_cast<std::int64_t>(tiff.Position());
    // Either mark is one byte twice, so it reads the same before the byte order is known.
    const std::uint32_t order = tiff.Read(2);
    if (order == 0x4949) // "II"
        tiff.SetLittleEndian(true);
    else if (order != 0x4D4D) // "MM"
        return 1;
    if (tiff.Read(2) != 0x2A)
        return 1;
    const std::uint32_t offset = tiff.Read(4);
    // The offset counts from the byte order mark, and 8 bytes are read by now: an offset of 8
    // skips nothing, 20 skips 12, 0 goes back 8.
    const std::int64_t skip
        = std::int64_t{offset} - (static_cast<std::int64_t>(tiff.Position()) - headerStart);
    if (!tiff.Skip(skip))
        return 1;
    for (std::uint32_t entries = tiff.Read(2); entries > 0 && tiff.Ok(); --entries) {
        const std::uint32_t tag = tiff.Read(2);
        const std::uint32_t type = tiff.Read(2);
        const std::uint32_t components = tiff.Read(4);
        // A short fills the first two of the value's four bytes in either byte order; the read
        // after it completes the 12-byte entry.
        const std::uint32_t value = tiff.Read(2);
        tiff.Read(2);
        if (tag == 0x0112 && tiff.Ok()) { // the orientation
            if (components != 1 || type != 3 || value < 1 || value > 8)
                return 1;
            return static_cast<int>(value);
        }
    }
    return 1;
}

} // namespace tesselka
