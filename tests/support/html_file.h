#pragma once

#include <filesystem>

namespace tesselka {

class HtmlLines;

// WriteHtmlFile: the non-empty lines, each followed by CR LF (small letters unless
// `capitalLetters`), through a temporary file in the same folder that replaces `path` only when
// complete. Returns the bytes written. Throws ConversionError (OutputNotWritable); no temporary
// file is left then.
long long WriteHtmlFile(const HtmlLines &lines, const std::filesystem::path &path,
                        bool capitalLetters);

} // namespace tesselka
