#include "machine/available_memory.h"

#include "machine/cgroup_folders.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <sys/resource.h>
#endif

namespace tesselka {

namespace fs = std::filesystem;

namespace {

// A number from a one-line file such as memory.max; UINT64_MAX for "max", none or anything else.
std::uint64_t NumberIn(const fs::path &path)
{
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.size() > 20
        || word.find_first_not_of("0123456789") != std::string::npos)
        return UINT64_MAX;
    try {
        return std::stoull(word);
    } catch (const std::out_of_range &) {
        return UINT64_MAX;
    }
}

// The value of `key` ("MemAvailable:") in a file of "key value kB" lines, in bytes; UINT64_MAX
// when there is none.
std::uint64_t KilobytesIn(const fs::path &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        std::uint64_t kilobytes = 0;
        if (words >> name >> kilobytes && name == key)
            return kilobytes * 1024;
    }
    return UINT64_MAX;
}

// The names of one cgroup version's files: the limit, the use, and the key in memory.stat of the
// file cache that the kernel takes back before it reaches the limit (the use counts it).
struct CgroupFiles
{
    const char *limit;
    const char *usage;
    const char *inactiveFile;
};
constexpr CgroupFiles kV2{"memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles kV1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The value of `key` in a file of "key value" lines such as memory.stat; 0 when there is none.
std::uint64_t StatIn(const fs::path &path, const std::string &key)
{
    std::ifstream in(path);
    std::string name;
    std::uint64_t value = 0;
    while (in >> name >> value) {
        if (name == key)
            return value;
    }
    return 0;
}

// What the cgroups along `path` still leave: each one's limit less its use, the file cache it may
// take back not counted as used.
std::uint64_t CgroupLeft(const CgroupPath &path)
{
    const CgroupFiles &files = path.version == CgroupVersion::V2 ? kV2 : kV1;
    std::uint64_t left = UINT64_MAX;
    for (const fs::path &folder : path.folders) {
        const std::uint64_t limit = NumberIn(folder / files.limit);
        if (limit == UINT64_MAX)
            continue;
        std::uint64_t used = NumberIn(folder / files.usage);
        if (used != UINT64_MAX)
            used -= std::min(used, StatIn(folder / "memory.stat", files.inactiveFile));
        left = std::min(left, used == UINT64_MAX ? limit : limit > used ? limit - used : 0);
    }
    return left;
}

#ifndef _WIN32
// What the resource limit `resource` leaves when the process already uses `used` bytes of it.
std::uint64_t ResourceLeft(int resource, std::uint64_t used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    const auto bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    return used == UINT64_MAX ? bytes : bytes > used ? bytes - used : 0;
}
#endif

} // namespace

std::uint64_t MemoryLeftUnder(const fs::path &systemRoot)
{
    std::uint64_t left = KilobytesIn(systemRoot / "proc/meminfo", "MemAvailable:");
    for (const CgroupPath &path : CgroupPathsUnder(systemRoot, "memory"))
        left = std::min(left, CgroupLeft(path));
    return left;
}

std::uint64_t AvailableMemoryBytes()
{
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
#else
    std::uint64_t available = MemoryLeftUnder("/");
    if (available == UINT64_MAX) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    // The address space counts every mapping, the data limit the heap and private mappings; a
    // run that passes either one fails its allocations however much the machine has free.
    available
        = std::min(available, ResourceLeft(RLIMIT_AS, KilobytesIn("/proc/self/status", "VmSize:")));
    available = std::min(available,
                         ResourceLeft(RLIMIT_DATA, KilobytesIn("/proc/self/status", "VmData:")));
    return available;
#endif
}

} // namespace tesselka
