/*
 * Streams m_lines in index order into the page's file; m_bytesWritten is set here only after
 * Commit returns.
 */
#include "engine/conversion.h"
#include "engine/html_file_writer.h"

namespace tesselka {

void Conversion::WriteHtmlFile(const std::filesystem::path &path)
{
    HtmlFileWriter page(path, m_settings.CapitalLetters);
    for (int i = 0; i < m_lines.Count(); ++i)
        page.PutLine(i, m_lines[i]);
    page.Commit();
    m_bytesWritten = page.Bytes();
}

} // namespace tesselka
