#include "tests/cli/end_to_end.h"

#include "tests/support/test_files.h"

namespace tesselka::test {

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string Summary(const std::string &image, const std::string &output, int cells,
                    std::size_t bytes)
{
    return image + " -> " + output + ": " + std::to_string(cells) + (cells == 1 ? " cell, " : " cells, ")
        + std::to_string(bytes) + " bytes\n";
}

// The line for a picture whose table is the fixture `table`.
std::string SummaryFor(const std::string &image, const std::string &output, int cells,
                       const char *table)
{
    return Summary(image, output, cells, ReadFileBytes(FixturePath(table ? table : output)).size());
}

// The fixture with the bits of the byte at `at` inverted.
std::string FlippedBytes(const char *fixture, std::size_t at)
{
    std::string bytes = ReadFileBytes(FixturePath(fixture));
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
}

// What a terminal shows on its last line after `output`: a carriage return moves back to the
// start of the line, and what follows overwrites what was there.
std::string ShownLine(const std::string &output)
{
    std::string line;
    std::size_t column = 0;
    for (const char ch : output) {
        if (ch == '\n') {
            line.clear();
            column = 0;
        } else if (ch == '\r') {
            column = 0;
        } else {
            if (column < line.size())
                line[column] = ch;
            else
                line += ch;
            ++column;
        }
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

} // namespace tesselka::test
