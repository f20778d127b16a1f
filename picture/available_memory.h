#pragma once

#include <cstdint>

namespace tesselka {

// Bytes of memory that this process can still take without pushing the machine into swapping or
// its container past its limit: the system's available memory (on Linux MemAvailable, which
// counts reclaimable caches), lowered to what a cgroup memory limit leaves. UINT64_MAX when the
// system does not say.
std::uint64_t AvailableMemoryBytes();

} // namespace tesselka
