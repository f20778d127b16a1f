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

    // How the sink takes the table's rows. Lines: one by one through PutLine, as built. Text and
    // SmallLettersText: through PutText, each row already as the file holds it, ended by CR LF
    // and, for SmallLettersText, in small letters; the table pass then does that work on its
    // threads. The TABLE start and end lines still come through PutLine.
    enum class Form { Lines, Text, SmallLettersText };
    virtual Form TextForm() const { return Form::Lines; }
    // Finished rows, in order, in the form TextForm() asks for.
    virtual void PutText(std::string_view text) { static_cast<void>(text); }
};

} // namespace tesselka
