#pragma once

#include "engine/output/line_sink.h"
#include "engine/output/replacing_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesselka {

// Writes the lines of a page to the file that replaces `target` once complete, or to the sink it
// is given: each line followed by CR LF, turned into small letters unless capital letters are
// kept, gathered into large blocks so that the system is called a few times per megabyte. Throws
// ConversionError (OutputNotWritable) as ReplacingFile does; an uncommitted writer leaves no file
// behind.
class HtmlFileWriter final : public LineSink
{
public:
    HtmlFileWriter(const std::filesystem::path &target, bool capitalLetters);
    HtmlFileWriter(ByteSink &bytes, bool capitalLetters);

    // Writes `line` and CR LF; an empty line writes nothing. The lines come in order, so the
    // index is not needed.
    void PutLine(int index, std::string_view line) override;
    // Rows come finished: in small letters unless capital letters are kept, each with its CR LF.
    Form TextForm() const override;
    void PutText(std::string_view text) override;
    // Writes `text` as it is, in capital and small letters alike: the document around the table.
    void PutVerbatim(std::string_view text);
    // Writes what is gathered and puts the file in place of the target (commits the sink).
    void Commit();

    long long Bytes() const { return m_bytes; }

private:
    void Flush();

    std::optional<ReplacingFile> m_own; // the file of the first form
    ByteSink &m_file;
    bool m_capitalLetters;
    std::string m_block;
    long long m_bytes = 0;
};

} // namespace tesselka
