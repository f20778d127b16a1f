#pragma once

#include <filesystem>

namespace tesselka {

// The cores this process may run on: the CPUs of its affinity mask (sched_getaffinity), lowered
// to what a cgroup CPU quota allows (cpu.max in cgroup v2, cpu.cfs_quota_us over
// cpu.cfs_period_us in v1), rounded up. Not the machine's count: a process pinned to 4 CPUs or a
// container given 2 cores' worth of time gains nothing from 15 threads. At least 1.
int UsableCores();

// The quota part on its own: the cores' worth of CPU time that the cgroups of this process allow,
// the smallest along each cgroup's path up to its hierarchy's root, or 0 when none sets a quota.
// The cgroups are read under `systemRoot` ("/" for the running system; see CgroupPathsUnder).
double CgroupCpuLimit(const std::filesystem::path &systemRoot);

} // namespace tesselka
