#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesselka {

// The cores this process may run on: the CPUs of its affinity mask (sched_getaffinity), lowered
// to what a cgroup CPU quota allows (cpu.max in cgroup v2, cpu.cfs_quota_us over
// cpu.cfs_period_us in v1), rounded up. Not the machine's count: a process pinned to 4 CPUs or a
// container given 2 cores' worth of time gains nothing from 15 threads. At least 1.
int UsableCores();

// The quota part on its own: the cores' worth of CPU time that the cgroups of this process allow,
// the smallest along each cgroup's path up to its hierarchy's root, or 0 when none sets a quota.
// `mountinfo` and `cgroups` are the texts of /proc/self/mountinfo and /proc/self/cgroup;
// `readFile` gives a file's text, or nothing when it cannot be read.
double CgroupCpuLimit(std::string_view mountinfo, std::string_view cgroups,
                      const std::function<std::optional<std::string>(const std::string &)> &readFile);

} // namespace tesselka
