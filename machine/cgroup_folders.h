#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tesselka {

enum class CgroupVersion { V1, V2 };

// One cgroup hierarchy that governs a controller for this process: its version, and the folders
// of the process's own cgroup and of every cgroup above it up to the hierarchy's root as mounted,
// own group first and the mount's folder last. A limit set anywhere on that path binds.
struct CgroupPath
{
    CgroupVersion version;
    std::vector<std::filesystem::path> folders;
};

// The cgroup hierarchies of this process that hold `v1Controller` ("cpu", "memory"): the cgroup2
// hierarchy, which holds every controller it has, and the v1 hierarchy of that controller, each
// when mounted. The mounts come from /proc/self/mountinfo, or from their usual places under
// /sys/fs/cgroup when it cannot be read; the groups from /proc/self/cgroup. Both are looked up
// under `systemRoot` ("/" for the running system), so that a test can lay out the files of any
// machine.
//
// A hierarchy in which the process's group is not known (no line for it, or a path that climbs
// with "..") gives its mount's folder alone: inside a container that is the container's group.
// Where the mount shows a group as its root, the paths below it are taken from there; a container
// without a cgroup namespace of its own may have only its own part of the hierarchy mounted, so
// that its path names groups from a root it cannot see: the longest end of the path that is a
// folder of the mount is then its group. Never fails: what cannot be read gives fewer paths.
std::vector<CgroupPath> CgroupPathsUnder(const std::filesystem::path &systemRoot,
                                         std::string_view v1Controller);

} // namespace tesselka
