// Linked into every test program that can run away: before main, the process's data segment is
// limited to TESSELKA_TEST_MEMORY_MB megabytes when the test presets set it, so that a fault that
// makes a test allocate without end (a loop that never meets its end, a merge that spans wrong)
// fails that test with bad_alloc instead of swapping the machine. RLIMIT_DATA rather than
// RLIMIT_AS: it counts what the process writes to, not address space it only reserves. The
// sanitizer preset leaves it unset, as AddressSanitizer maps terabytes of shadow memory; there
// ASAN_OPTIONS=hard_rss_limit_mb does the same job. Processes the tests start inherit the limit.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool kMemoryLimited = [] {
    const char *megabytes = std::getenv("TESSELKA_TEST_MEMORY_MB");
    if (megabytes == nullptr || *megabytes == '\0')
        return false;
    const rlim_t bytes = static_cast<rlim_t>(std::stoull(megabytes)) << 20;
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_DATA, &limit) != 0) {
        std::perror("setrlimit(RLIMIT_DATA)");
        return false;
    }
    return true;
}();

} // namespace
