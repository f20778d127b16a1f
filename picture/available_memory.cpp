#include "picture/available_memory.h"

#include <algorithm>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tesselka {

namespace {

#ifndef _WIN32
// A number from a one-line file such as /sys/fs/cgroup/memory.max; UINT64_MAX for "max" or none.
std::uint64_t NumberIn(const char *path)
{
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return UINT64_MAX;
    return std::stoull(word);
}

// MemAvailable from /proc/meminfo, in bytes; UINT64_MAX when there is none.
std::uint64_t MemAvailable()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return UINT64_MAX;
}
#endif

} // namespace

std::uint64_t AvailableMemoryBytes()
{
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
#else
    std::uint64_t available = MemAvailable();
    // In a container the machine's free memory is not ours to take: the cgroup's limit is.
    const std::uint64_t limit = NumberIn("/sys/fs/cgroup/memory.max");
    const std::uint64_t used = NumberIn("/sys/fs/cgroup/memory.current");
    if (limit != UINT64_MAX && used != UINT64_MAX)
        available = std::min(available, limit > used ? limit - used : 0);
    return available;
#endif
}

} // namespace tesselka
