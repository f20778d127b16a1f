// The memory query on the files of made-up machines: nested cgroups in v2 and v1, a container's
// own root, a container that sees only its own part of the hierarchy, and nothing but
// MemAvailable; and the address-space limit of the process itself.

#include "machine/available_memory.h"

#include "tests/machine/made_up_machine.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace tesselka::test {
namespace {

struct MachineCase
{
    const char *name;
    MachineFiles files;
    std::uint64_t left;
};

constexpr const char *kMeminfo
    = "MemTotal:       4000000 kB\nMemFree:  100 kB\nMemAvailable:   1000000 kB\n";

// clang-format off
const MachineCase kMachines[] = {
    {"NoLimits", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/user.slice/session\n"}},
        1000000ull * 1024},
    // The parent's limit binds although the process's own group has none.
    {"V2Parent", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/a/b\n"},
                  {"sys/fs/cgroup/a/memory.max", "1000\n"}, {"sys/fs/cgroup/a/memory.current", "400\n"},
                  {"sys/fs/cgroup/a/b/memory.max", "max\n"}, {"sys/fs/cgroup/a/b/memory.current", "300\n"}},
        600},
    {"V2Own",    {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/a/b\n"},
                  {"sys/fs/cgroup/a/memory.max", "1000\n"}, {"sys/fs/cgroup/a/memory.current", "400\n"},
                  {"sys/fs/cgroup/a/b/memory.max", "500\n"}, {"sys/fs/cgroup/a/b/memory.current", "450\n"}},
        50},
    // A container with its own cgroup namespace sees its group as the root.
    {"V2Container", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/\n"},
                  {"sys/fs/cgroup/memory.max", "3000\n"}, {"sys/fs/cgroup/memory.current", "1000\n"}},
        2000},
    // v1 writes "no limit" as a huge number; the parent's limit is the one that binds.
    {"V1Parent", {{"proc/meminfo", kMeminfo},
                  {"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/x/y\n0::/\n"},
                  {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "2000\n"},
                  {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "500\n"},
                  {"sys/fs/cgroup/memory/x/y/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"sys/fs/cgroup/memory/x/y/memory.usage_in_bytes", "100\n"}},
        1500},
    {"V1Over",   {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "4:memory:/x\n"},
                  {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "2000\n"},
                  {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "2500\n"}},
        0},
    // The file cache that the group would take back first is no use that lowers what is left.
    {"V2CacheIsTakenBack", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/a\n"},
                  {"sys/fs/cgroup/a/memory.max", "1000\n"}, {"sys/fs/cgroup/a/memory.current", "900\n"},
                  {"sys/fs/cgroup/a/memory.stat", "anon 400\nfile 500\ninactive_file 300\n"}},
        400},
    {"V1CacheIsTakenBack", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "4:memory:/x\n"},
                  {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "2000\n"},
                  {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "1900\n"},
                  {"sys/fs/cgroup/memory/x/memory.stat", "cache 1500\ninactive_file 1000\ntotal_inactive_file 1200\n"}},
        1300},
    // A container without a cgroup namespace of its own, whose mount holds only its own part of
    // the hierarchy: the group is found by the end of its path, and the mount's root binds too.
    {"V1OwnPartMounted", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "4:memory:/pods/abc/job\n"},
                  {"sys/fs/cgroup/memory/memory.limit_in_bytes", "800\n"},
                  {"sys/fs/cgroup/memory/memory.usage_in_bytes", "100\n"},
                  {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1000\n"},
                  {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "600\n"}},
        400},
    {"NothingKnown", {}, UINT64_MAX},
};
// clang-format on

void PrintTo(const MachineCase &c, std::ostream *out)
{
    *out << c.name;
}

class MemoryLeft : public testing::TestWithParam<MachineCase>
{ };

TEST_P(MemoryLeft, IsTheTightestLimitOfTheMachineAndTheCgroups)
{
    TempFolder root;
    LayOut(root, GetParam().files);
    EXPECT_EQ(MemoryLeftUnder(root.Path()), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Machines, MemoryLeft, testing::ValuesIn(kMachines),
                         [](const testing::TestParamInfo<MachineCase> &c) { return c.param.name; });

// Under `ulimit -v` the process has only what its address space limit leaves, however much the
// machine has free. In a child, as the limit cannot be raised again. AddressSanitizer maps
// terabytes of shadow memory and cannot run under such a limit.
#if !defined(__SANITIZE_ADDRESS__)
TEST(AvailableMemory, CountsTheAddressSpaceLimit)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t before = AvailableMemoryBytes();
        // 64 MB more than the process has mapped now.
        const std::string status = ReadFileBytes("/proc/self/status");
        const std::size_t at = status.find("VmSize:");
        const std::uint64_t mapped = std::stoull(status.substr(at + 7)) * 1024;
        const rlimit limit{static_cast<rlim_t>(mapped + (64u << 20)), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        const std::uint64_t after = AvailableMemoryBytes();
        _exit(after <= std::uint64_t{64} << 20 && after > (std::uint64_t{48} << 20)
                      && before > (std::uint64_t{64} << 20)
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

} // namespace
} // namespace tesselka::test
