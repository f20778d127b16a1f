#pragma once

#include <cstdint>

namespace tesselka {

// How many files this process may have open at once: the soft RLIMIT_NOFILE, first raised to the
// hard limit where that is higher (the soft limit of 1024 guards programs that use select(); this
// one waits with poll()). `ulimit -n N` sets both, and then N it is.
std::uint64_t RaiseOpenFileLimit();

// How many descriptors this process has open now (the entries of /proc/self/fd); 0 when that
// cannot be read.
int OpenDescriptors();

} // namespace tesselka
