#pragma once

#include "engine/line_sink.h"
#include "engine/replacing_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tesselka {

// Writes the lines of a page to the file that replaces `target` once complete: each line followed
// by CR LF, turned into small letters unless capital letters are kept, gathered into large blocks
// so that the system is called a few times per megabyte. Throws ConversionError
// (OutputNotWritable) as ReplacingFile does; an uncommitted writer leaves no file behind.
class HtmlFileWriter final : public LineSink
{
public:
    HtmlFileWriter(const std::filesystem::path &target, bool capitalLetters);

    // Writes `line` and CR LF; an empty line writes nothing. The lines come in order, so the
    // index is not needed.
    void PutLine(int index, std::string_view line) override;
    // Writes what is gathered and puts the file in place of the target.
    void Commit();

    long long Bytes() const { return m_bytes; }

private:
    void Flush();

    ReplacingFile m_file;
    bool m_capitalLetters;
    std::string m_block;
    long long m_bytes = 0;
};

} // namespace tesselka
