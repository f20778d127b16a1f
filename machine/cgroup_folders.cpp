#include "machine/cgroup_folders.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace tesselka {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> TextOf(const fs::path &path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Whether the comma-separated `list` ("rw,cpu,cpuacct") holds `word`.
bool HasWord(std::string_view list, std::string_view word)
{
    for (;;) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == word)
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

// A cgroup hierarchy as mounted: which of its groups the mount shows as its root, and where.
struct Mount
{
    std::string root;
    fs::path folder;
};

// The mount of the cgroup2 hierarchy (`v1Controller` empty) or of the v1 hierarchy that has that
// controller, from the text of /proc/self/mountinfo.
std::optional<Mount> FindMount(std::string_view mountinfo, std::string_view v1Controller,
                               const fs::path &systemRoot)
{
    for (const std::string_view line : Lines(mountinfo)) {
        // "36 25 0:31 / /sys/fs/cgroup/cpu rw,relatime shared:5 - cgroup cgroup rw,cpu,cpuacct"
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        std::istringstream before{std::string(line.substr(0, dash))};
        std::istringstream after{std::string(line.substr(dash + 3))};
        std::string id, parent, device, root, point, type, source, options;
        if (!(before >> id >> parent >> device >> root >> point) || !(after >> type >> source))
            continue;
        after >> options;
        if (v1Controller.empty() ? type == "cgroup2"
                                 : type == "cgroup" && HasWord(options, v1Controller))
            return Mount{root, systemRoot / fs::path(point).relative_path()};
    }
    return std::nullopt;
}

// The process's group in the v2 hierarchy (`v1Controller` empty) or in the v1 hierarchy that has
// that controller, from the text of /proc/self/cgroup.
std::optional<std::string> FindGroup(std::string_view cgroups, std::string_view v1Controller)
{
    for (const std::string_view line : Lines(cgroups)) {
        // "0::/user.slice" (v2) or "4:cpu,cpuacct:/docker/1234" (v1)
        const std::size_t first = line.find(':');
        const std::size_t second
            = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        if (v1Controller.empty() ? controllers.empty() : HasWord(controllers, v1Controller))
            return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The folder of `group` in `mount`. A path from the file is only ever appended below the mount,
// so that ".." is refused rather than followed out of it.
std::optional<fs::path> GroupFolder(const Mount &mount, std::string group)
{
    if (group.find("..") != std::string::npos)
        return std::nullopt;
    // A mount that shows a group as its root (a container's) holds the paths below that group.
    if (mount.root != "/" && group.rfind(mount.root, 0) == 0
        && (group.size() == mount.root.size() || group[mount.root.size()] == '/'))
        group.erase(0, mount.root.size());
    const fs::path own = fs::path(group).relative_path();
    std::error_code ec;
    for (auto start = own.begin(); start != own.end(); ++start) {
        fs::path tail;
        for (auto part = start; part != own.end(); ++part)
            tail /= *part;
        if (fs::is_directory(mount.folder / tail, ec))
            return mount.folder / tail;
    }
    return mount.folder;
}

// `folder` and its parents up to `top`, `folder` first.
std::vector<fs::path> FoldersUp(fs::path folder, const fs::path &top)
{
    std::vector<fs::path> folders;
    for (;;) {
        while (!folder.has_filename() && folder.has_relative_path())
            folder = folder.parent_path(); // "a/b/" ends in an empty name
        folders.push_back(folder);
        if (folder == top || !folder.has_relative_path() || folder.parent_path() == folder)
            return folders;
        const fs::path parent = folder.parent_path();
        if (parent.native().size() < top.native().size())
            return folders;
        folder = parent;
    }
}

} // namespace

std::vector<CgroupPath> CgroupPathsUnder(const fs::path &systemRoot, std::string_view v1Controller)
{
    const std::optional<std::string> mountinfo = TextOf(systemRoot / "proc/self/mountinfo");
    const std::string cgroups = TextOf(systemRoot / "proc/self/cgroup").value_or("");
    const fs::path usual = systemRoot / "sys/fs/cgroup";

    std::vector<CgroupPath> paths;
    const auto add = [&](CgroupVersion version, std::string_view controller, fs::path usualFolder) {
        const std::optional<Mount> mount = mountinfo ? FindMount(*mountinfo, controller, systemRoot)
                                                     : Mount{"/", std::move(usualFolder)};
        if (!mount)
            return;
        const std::optional<std::string> group = FindGroup(cgroups, controller);
        const std::optional<fs::path> folder = group ? GroupFolder(*mount, *group) : std::nullopt;
        paths.push_back({version, FoldersUp(folder.value_or(mount->folder), mount->folder)});
    };
    add(CgroupVersion::V2, {}, usual);
    add(CgroupVersion::V1, v1Controller, usual / v1Controller);
    return paths;
}

} // namespace tesselka
