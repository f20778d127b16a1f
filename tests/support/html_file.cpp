/*
 * Writes lines held in memory to a file through HtmlFileWriter, in index order.
 */
#include "tests/support/html_file.h"

#include "engine/output/html_file_writer.h"

#include "tests/support/html_lines.h"

namespace tesselka {

long long WriteHtmlFile(const HtmlLines &lines, const std::filesystem::path &path,
                        bool capitalLetters)
{
    HtmlFileWriter page(path, capitalLetters);
    for (int i = 0; i < lines.Count(); ++i)
        page.PutLine(i, lines[i]);
    // Reached only once every PutLine has returned; an exception skips it.
    page.Commit();
    return page.Bytes();
}

} // namespace tesselka
