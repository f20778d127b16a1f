/*
 * Asks the system for the process's descriptor limit, raising it where allowed, and separately
 * counts the descriptors in use; neither result is cached.
 */
#include "machine/open_files.h"

#include <filesystem>
#include <sys/resource.h>
#include <system_error>

namespace tesselka {

std::uint64_t RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != RLIM_INFINITY
        && (limit.rlim_max == RLIM_INFINITY || limit.rlim_cur < limit.rlim_max)) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // `limit` changes only on success: soft 1024 and hard 4096 give 4096, or still 1024 when
        // refused.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

int OpenDescriptors()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    // A listing that fails midway also gives 0, not its partial count.
    return error ? 0 : count;
}

} // namespace tesselka
