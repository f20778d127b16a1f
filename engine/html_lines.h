#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <vector>

namespace tesselka {

// The run's output lines: entries 0 to MaxY + 10, all empty when made. The table pass fills them
// from entry 0 upwards; the file writer writes them in order and leaves the empty ones out.
class HtmlLines
{
public:
    HtmlLines() = default;
    explicit HtmlLines(int maxY) : m_lines(static_cast<std::size_t>(maxY) + 11) { }

    int Count() const { return static_cast<int>(m_lines.size()); }

    std::string &operator[](int index)
    {
        assert(index >= 0 && index < Count());
        return m_lines[static_cast<std::size_t>(index)];
    }
    const std::string &operator[](int index) const
    {
        assert(index >= 0 && index < Count());
        return m_lines[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::string> m_lines;
};

} // namespace tesselka
