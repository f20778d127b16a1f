#pragma once

#include "engine/output/line_sink.h"

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesselka {

// The run's output lines held in memory: entries 0 to MaxY + 10, all empty when made. They are
// filled only when BuildHtmlTable is called on its own (tests, benchmarks) and written by
// WriteHtmlFile; a whole run streams its table to the file instead and leaves them empty. The
// entries are allocated on the first write, so a run that never writes them allocates nothing.
class HtmlLines final : public LineSink
{
public:
    HtmlLines() = default;
    explicit HtmlLines(int maxY) : m_count(maxY + 11) { }

    int Count() const { return m_count; }

    std::string &operator[](int index)
    {
        assert(index >= 0 && index < Count());
        if (m_lines.empty())
            m_lines.resize(static_cast<std::size_t>(m_count));
        return m_lines[static_cast<std::size_t>(index)];
    }
    const std::string &operator[](int index) const
    {
        assert(index >= 0 && index < Count());
        static const std::string kNone;
        return m_lines.empty() ? kNone : m_lines[static_cast<std::size_t>(index)];
    }

    void PutLine(int index, std::string_view line) override { (*this)[index].assign(line); }

private:
    int m_count = 0;
    std::vector<std::string> m_lines;
};

} // namespace tesselka
