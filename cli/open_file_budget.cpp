/*
 * Turns the open-file limit into a number of parallel runs, and words the notice for a lowered -j.
 */
#include "cli/open_file_budget.h"

#include <algorithm>
#include <string>

namespace tesselka {

std::size_t JobsWithinOpenFiles(std::size_t jobs, std::uint64_t limit, int open)
{
    const std::uint64_t used = static_cast<std::uint64_t>(std::max(open, 0)) + kReservedFiles;
    // Tested first because the unsigned subtraction would wrap; limit 256 with 3 open gives (256 -
    // 19) / 3 = 79.
    const std::uint64_t room = limit > used ? (limit - used) / kFilesPerRun : 0;
    // The upper bound is at least 1, as std::clamp requires, so zero jobs yield 1.
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(room, 1, std::max<std::size_t>(jobs, 1)));
}

std::string FewerJobsLine(std::size_t asked, std::size_t jobs, std::uint64_t limit)
{
    return "tesselka-cli: -j " + std::to_string(asked) + " runs " + std::to_string(jobs)
        + " pictures at once: at most " + std::to_string(limit) + " files may be open (ulimit -n)";
}

} // namespace tesselka
