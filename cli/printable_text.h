#pragma once

#include <string>
#include <string_view>

namespace tesselka {

// `text` made fit for one line of a terminal or a log: control characters (a line feed in a file
// name would split the summary line in two), bytes that are not part of a UTF-8 character and the
// backslash itself are written as escapes ("\n", "\t", "\x01", "\xff", "\\"). The result is one
// line of valid UTF-8 from which every byte of `text` can be read back.
std::string PrintableText(std::string_view text);

} // namespace tesselka
