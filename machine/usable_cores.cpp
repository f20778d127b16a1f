/*
 * Takes the hardware's thread count, replaces it on Linux with the size of the affinity mask, then
 * caps it by the cgroup quota. That quota is the smallest positive one over the folders of each
 * hierarchy. Throughout, 0 stands for no quota, so an unreadable file lowers nothing.
 */
#include "machine/usable_cores.h"

#include "machine/cgroup_folders.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tesselka {

namespace fs = std::filesystem;

namespace {

std::optional<double> Number(std::istream &in)
{
    double value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

std::optional<double> NumberIn(const fs::path &path)
{
    std::ifstream in(path);
    return Number(in);
}

// The cores' worth of a cgroup v2 cpu.max, which holds "max 100000" or "QUOTA PERIOD", in
// microseconds; 0 for none.
double V2Cores(const fs::path &folder)
{
    std::ifstream in(folder / "cpu.max");
    // Read as a word first, because "max" would fail as a number; "150000 100000" gives 1.5.
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    std::istringstream quotaIn(quota);
    return Number(quotaIn).value_or(0) / period;
}

// The same of cgroup v1, whose cpu.cfs_quota_us is -1 when there is no quota.
double V1Cores(const fs::path &folder)
{
    const std::optional<double> quota = NumberIn(folder / "cpu.cfs_quota_us");
    const std::optional<double> period = NumberIn(folder / "cpu.cfs_period_us");
    return quota && period && *quota > 0 && *period > 0 ? *quota / *period : 0;
}

} // namespace

double CgroupCpuLimit(const fs::path &systemRoot)
{
    double limit = 0;
    for (const CgroupPath &path : CgroupPathsUnder(systemRoot, "cpu")) {
        for (const fs::path &folder : path.folders) {
            const double cores
                = path.version == CgroupVersion::V2 ? V2Cores(folder) : V1Cores(folder);
            // A limit of 0 is still unset, so the first quota is taken as it is: 0, 4, 1.5 ends at
            // 1.5.
            if (cores > 0 && (limit == 0 || cores < limit))
                limit = cores;
        }
    }
    return limit;
}

int UsableCores()
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's CPU mask is larger than cpu_set_t; the hardware count then stays.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    const double limit = CgroupCpuLimit("/");
    // Rounding up turns 1.5 into 2, and 0.5 into 1 rather than 0.
    if (limit > 0)
        cores = std::min(cores, static_cast<int>(std::ceil(limit)));
#endif
    // hardware_concurrency may return 0 when it cannot tell.
    return std::max(cores, 1);
}

} // namespace tesselka
