#include "engine/conversion.h"
#include "engine/replacing_file.h"

#include <string>

namespace tesselka {

void Conversion::WriteHtmlFile(const std::filesystem::path &path)
{
    ReplacingFile file(path);
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string block;
    block.reserve(kBlock + 4096);
    long long bytes = 0;
    for (int i = 0; i < m_lines.Count(); ++i) {
        const std::string &line = m_lines[i];
        if (line.empty())
            continue;
        const std::size_t at = block.size();
        block += line;
        if (!m_settings.CapitalLetters) {
            // Whole lines: tag and attribute names, the hexadecimal digits and the filler alike.
            for (std::size_t j = at; j < block.size(); ++j) {
                if (block[j] >= 'A' && block[j] <= 'Z')
                    block[j] = static_cast<char>(block[j] - 'A' + 'a');
            }
        }
        block += "\r\n";
        bytes += static_cast<long long>(line.size()) + 2;
        if (block.size() >= kBlock) {
            file.Write(block);
            block.clear();
        }
    }
    file.Write(block);
    file.Commit();
    m_bytesWritten = bytes;
}

} // namespace tesselka
