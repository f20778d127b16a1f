// The CPU quota on the files of made-up machines: the mounts as /proc/self/mountinfo names them,
// nested groups in v2 and v1, a container whose mount shows its own group as the root, one that
// sees only its own part of the hierarchy, a path that would climb out of the mount, and a
// machine without mountinfo.

#include "machine/usable_cores.h"

#include "tests/machine/made_up_machine.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace tesselka::test {
namespace {

struct QuotaCase
{
    const char *name;
    MachineFiles files;
    double cores;
};

constexpr const char *kV2Mounted
    = "22 1 0:20 / /proc rw - proc proc rw\n"
      "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr const char *kV1Mounted
    = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// The mount shows the container's group as its root.
constexpr const char *kV2ContainerRoot
    = "30 22 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";

// clang-format off
const QuotaCase kQuotas[] = {
    {"NoQuota",  {{"proc/self/mountinfo", kV2Mounted}, {"proc/self/cgroup", "0::/a\n"},
                  {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
        0},
    // The parent's quota binds although the process's own group has none.
    {"V2Parent", {{"proc/self/mountinfo", kV2Mounted}, {"proc/self/cgroup", "0::/a/b\n"},
                  {"sys/fs/cgroup/a/cpu.max", "200000 100000\n"},
                  {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
        2},
    {"V2Own",    {{"proc/self/mountinfo", kV2Mounted}, {"proc/self/cgroup", "0::/a/b\n"},
                  {"sys/fs/cgroup/a/cpu.max", "400000 100000\n"},
                  {"sys/fs/cgroup/a/b/cpu.max", "150000 100000\n"}},
        1.5},
    // v1 writes "no quota" as -1; the hierarchy is found by its controller, wherever it is mounted.
    {"V1Parent", {{"proc/self/mountinfo", kV1Mounted},
                  {"proc/self/cgroup", "4:memory:/m\n3:cpu,cpuacct:/x/y\n0::/\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "300000\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/x/y/cpu.cfs_quota_us", "-1\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/x/y/cpu.cfs_period_us", "100000\n"}},
        3},
    {"ContainerRoot", {{"proc/self/mountinfo", kV2ContainerRoot},
                  {"proc/self/cgroup", "0::/docker/abc/job\n"},
                  {"sys/fs/cgroup/cpu.max", "400000 100000\n"},
                  {"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}},
        0.5},
    // A container without a cgroup namespace of its own, whose mount holds only its own part of
    // the hierarchy: the group is found by the end of its path, and the mount's root binds too.
    {"V1OwnPartMounted", {{"proc/self/mountinfo", kV1Mounted},
                  {"proc/self/cgroup", "3:cpu,cpuacct:/pods/abc/job\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "250000\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "350000\n"},
                  {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
        2.5},
    // ".." is not followed out of the mount: the mount's own group is what is left.
    {"PathOutOfTheMount", {{"proc/self/mountinfo", kV2Mounted}, {"proc/self/cgroup", "0::/../x\n"},
                  {"sys/fs/cgroup/cpu.max", "300000 100000\n"},
                  {"sys/fs/x/cpu.max", "100000 100000\n"}},
        3},
    // Without mountinfo the hierarchies are looked for where they are usually mounted.
    {"NoMountinfo", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "250000 100000\n"}},
        2.5},
    {"NothingKnown", {}, 0},
};
// clang-format on

void PrintTo(const QuotaCase &c, std::ostream *out)
{
    *out << c.name;
}

class CpuQuota : public testing::TestWithParam<QuotaCase>
{ };

TEST_P(CpuQuota, IsTheTightestQuotaAlongTheGroupsPath)
{
    TempFolder root;
    LayOut(root, GetParam().files);
    EXPECT_DOUBLE_EQ(CgroupCpuLimit(root.Path()), GetParam().cores);
}

INSTANTIATE_TEST_SUITE_P(Machines, CpuQuota, testing::ValuesIn(kQuotas),
                         [](const testing::TestParamInfo<QuotaCase> &c) { return c.param.name; });

} // namespace
} // namespace tesselka::test
