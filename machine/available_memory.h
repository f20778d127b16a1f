#pragma once

#include <cstdint>
#include <filesystem>

namespace tesselka {

// Bytes of memory that this process can still take without pushing the machine into swapping,
// its container past its limit or itself past its own limits: the system's available memory (on
// Linux MemAvailable, which counts reclaimable caches), lowered to what each memory limit leaves:
// the address space (RLIMIT_AS, `ulimit -v`) and data (RLIMIT_DATA) limits, and the limits of the
// process's own cgroup and of every cgroup above it, in cgroup v2 (memory.max) and v1
// (memory.limit_in_bytes), the file cache that a cgroup takes back before its limit not counted
// as used. UINT64_MAX when the system says nothing.
std::uint64_t AvailableMemoryBytes();

// The part of AvailableMemoryBytes that reads files: MemAvailable and the cgroup limits, with
// /proc and /sys looked up under `systemRoot` ("/" for the running system), so that a test can
// lay out the files of any machine. UINT64_MAX when none of them says anything.
std::uint64_t MemoryLeftUnder(const std::filesystem::path &systemRoot);

} // namespace tesselka
