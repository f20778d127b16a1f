#pragma once

#include <string_view>

namespace tesselka {

// Where the table pass puts the page's lines: the file writer streams them into the page's
// temporary file, HtmlLines keeps them in memory.
class LineSink
{
public:
    virtual ~LineSink() = default;

    // Line `index` of the page, without its line end; 0 is the TABLE start tag, and the lines
    // arrive in order of their index. An empty line stands for no line at all.
    virtual void PutLine(int index, std::string_view line) = 0;
};

} // namespace tesselka
