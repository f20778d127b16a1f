#include "engine/output/html_file_writer.h"

#include "engine/system_reason.h"

namespace tesselka {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

} // namespace

HtmlFileWriter::HtmlFileWriter(const std::filesystem::path &target, bool capitalLetters)
    : m_own(std::in_place, target), m_file(*m_own), m_capitalLetters(capitalLetters)
{
    m_block.reserve(kBlock);
}

HtmlFileWriter::HtmlFileWriter(ByteSink &bytes, bool capitalLetters)
    : m_file(bytes), m_capitalLetters(capitalLetters)
{
    m_block.reserve(kBlock);
}

void HtmlFileWriter::PutLine(int index, std::string_view line)
{
    static_cast<void>(index);
    if (line.empty())
        return;
    m_bytes += static_cast<long long>(line.size()) + 2;
    if (m_capitalLetters && line.size() >= kBlock / 8) {
        // A long row goes to the file as it is; copying it into the block first would only add
        // a pass over every byte of the page.
        Flush();
        m_file.Write(line);
        m_block += "\r\n";
        return;
    }
    // Pieces of at most one block at a time, so that a row wider than the block still fits.
    while (!line.empty()) {
        if (m_block.size() == kBlock)
            Flush();
        const std::size_t take = std::min(line.size(), kBlock - m_block.size());
        const std::size_t at = m_block.size();
        m_block.append(line.substr(0, take));
        if (!m_capitalLetters) {
            // Whole lines: tag and attribute names, the hexadecimal digits and the filler alike.
            LowerAscii(m_block.data() + at, m_block.data() + m_block.size());
        }
        line.remove_prefix(take);
    }
    if (m_block.size() + 2 > kBlock)
        Flush();
    m_block += "\r\n";
}

LineSink::Form HtmlFileWriter::TextForm() const
{
    return m_capitalLetters ? Form::Text : Form::SmallLettersText;
}

void HtmlFileWriter::PutText(std::string_view text)
{
    m_bytes += static_cast<long long>(text.size());
    if (text.size() >= kBlock / 8) {
        // Large pieces go to the file as they are: copying them into the block would only add a
        // pass over their bytes.
        Flush();
        m_file.Write(text);
        return;
    }
    if (m_block.size() + text.size() > kBlock)
        Flush();
    m_block.append(text);
}

void HtmlFileWriter::PutVerbatim(std::string_view text)
{
    m_bytes += static_cast<long long>(text.size());
    if (m_block.size() + text.size() > kBlock)
        Flush();
    m_block.append(text);
}

void HtmlFileWriter::Commit()
{
    Flush();
    m_file.Commit();
}

void HtmlFileWriter::Flush()
{
    m_file.Write(m_block);
    m_block.clear();
}

} // namespace tesselka
