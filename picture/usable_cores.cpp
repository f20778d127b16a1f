/*
 * Works out how many threads are worth running from the CPU affinity mask and the cgroup quotas.
 * UsableCores reads the two /proc texts and passes them, with its file reader, to CgroupCpuLimit.
 * That finds the mount and this process's cgroup for v2 and then for v1, walks each path up to the
 * root and keeps the smallest quota. A limit of 0 means no quota throughout, so it must be tested
 * before it is used as a number.
 */
#include "picture/usable_cores.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace tesselka {

namespace {

// Empty fields are kept, so an empty text gives one empty word, not none.
std::vector<std::string> Words(std::string_view text, char separator)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == separator) {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    return words;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line.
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

// Compares whole names, so that "cpu" is not found in "cpuset" or "cpuacct".
bool HasWord(const std::string &list, std::string_view word)
{
    const std::vector<std::string> words = Words(list, ',');
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A cgroup hierarchy as mounted: where it is, and which of its cgroups the mount shows as "/".
struct Mount
{
    std::string root;
    std::string point;
};

// The mount of the cgroup2 hierarchy (`v1Controller` empty) or of the v1 hierarchy that has that
// controller.
std::optional<Mount> FindMount(std::string_view mountinfo, std::string_view v1Controller)
{
    for (const std::string_view line : Lines(mountinfo)) {
        // "36 25 0:31 / /sys/fs/cgroup/cpu rw,relatime shared:5 - cgroup cgroup rw,cpu,cpuacct"
        const std::size_t dash = line.find(" - ");
        // The number of optional fields before the dash varies, so the part after it is parsed
        // from the dash and not by counting fields.
        if (dash == std::string_view::npos)
            continue;
        std::istringstream before{std::string(line.substr(0, dash))};
        std::istringstream after{std::string(line.substr(dash + 3))};
        std::string id, parent, device, root, point, type, source, options;
        if (!(before >> id >> parent >> device >> root >> point) || !(after >> type >> source))
            continue;
        // Read outside the check above: a line without options still counts for v2, which does not
        // look at them.
        after >> options;
        if (v1Controller.empty() ? type == "cgroup2"
                                 : type == "cgroup" && HasWord(options, v1Controller))
            return Mount{root, point};
    }
    return std::nullopt;
}

// The cgroup path of this process in the v2 hierarchy (`v1Controller` empty) or in the v1
// hierarchy that has that controller.
std::optional<std::string> FindCgroup(std::string_view cgroups, std::string_view v1Controller)
{
    for (const std::string_view line : Lines(cgroups)) {
        // "0::/user.slice" (v2) or "4:cpu,cpuacct:/docker/1234" (v1)
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            continue;
        const std::string controllers(line.substr(first + 1, second - first - 1));
        // The v2 line is known by its empty controller list, the two colons side by side in
        // "0::/user.slice".
        if (v1Controller.empty() ? controllers.empty() : HasWord(controllers, v1Controller))
            return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The folders of `cgroup` and of each of its parents up to the hierarchy's root, as mounted.
std::vector<std::string> FoldersUp(const Mount &mount, std::string cgroup)
{
    // Inside a container the mount shows the container's cgroup as its root.
    if (mount.root != "/" && cgroup.rfind(mount.root, 0) == 0)
        cgroup = cgroup.substr(mount.root.size());
    std::vector<std::string> folders;
    // Each pass drops the last component: "/a/b" under /sys/fs/cgroup gives /sys/fs/cgroup/a/b,
    // /sys/fs/cgroup/a and /sys/fs/cgroup. An empty path, left when the cgroup is the mount's root
    // itself, gives the mount point alone.
    for (;;) {
        while (cgroup.size() > 1 && cgroup.back() == '/')
            cgroup.pop_back();
        folders.push_back(mount.point + (cgroup == "/" ? "" : cgroup));
        const std::size_t slash = cgroup.rfind('/');
        if (cgroup.empty() || cgroup == "/" || slash == std::string::npos)
            break;
        cgroup = slash == 0 ? "/" : cgroup.substr(0, slash);
    }
    return folders;
}

// Reads the number at the start of the text and ignores what follows, such as the newline. A
// missing text or one that starts with no number gives nothing.
std::optional<double> Number(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    double value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

} // namespace

double CgroupCpuLimit(std::string_view mountinfo, std::string_view cgroups,
                      const std::function<std::optional<std::string>(const std::string &)> &readFile)
{
    double limit = 0;
    // The first quota found replaces the 0 that stands for none; later ones count only when
    // smaller. v2 and v1 share this minimum.
    const auto lower = [&limit](double cores) {
        if (cores > 0 && (limit == 0 || cores < limit))
            limit = cores;
    };
    // cgroup v2: cpu.max holds "max 100000" or "QUOTA PERIOD", in microseconds.
    const std::optional<Mount> v2 = FindMount(mountinfo, {});
    const std::optional<std::string> v2Group = FindCgroup(cgroups, {});
    if (v2 && v2Group) {
        for (const std::string &folder : FoldersUp(*v2, *v2Group)) {
            const std::optional<std::string> text = readFile(folder + "/cpu.max");
            // A folder without the file sets no limit of its own, but its parents still may, so
            // the walk goes on.
            if (!text)
                continue;
            std::istringstream in(*text);
            std::string quota;
            double period = 0;
            if (in >> quota >> period && quota != "max" && period > 0) {
                // "150000 100000" gives 1.5 cores, which UsableCores rounds up to 2.
                if (const std::optional<double> q = Number(quota))
                    lower(*q / period);
            }
        }
    }
    // cgroup v1: cpu.cfs_quota_us is -1 when there is no quota.
    const std::optional<Mount> v1 = FindMount(mountinfo, "cpu");
    const std::optional<std::string> v1Group = FindCgroup(cgroups, "cpu");
    // Looked at even when v2 was found, because both hierarchies can be mounted at once.
    if (v1 && v1Group) {
        for (const std::string &folder : FoldersUp(*v1, *v1Group)) {
            const std::optional<double> quota = Number(readFile(folder + "/cpu.cfs_quota_us"));
            const std::optional<double> period = Number(readFile(folder + "/cpu.cfs_period_us"));
            if (quota && period && *quota > 0 && *period > 0)
                lower(*quota / *period);
        }
    }
    return limit;
}

int UsableCores()
{
    // May be 0 when the count is unknown; it also stays as the fallback if the affinity call
    // fails.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    const auto readFile = [](const std::string &path) -> std::optional<std::string> {
        std::ifstream in(path);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        // An empty file makes this insertion fail, but str() still returns an empty text, so it
        // counts as read.
        text << in.rdbuf();
        return text.str();
    };
    const std::optional<std::string> mountinfo = readFile("/proc/self/mountinfo");
    const std::optional<std::string> cgroups = readFile("/proc/self/cgroup");
    if (mountinfo && cgroups) {
        const double limit = CgroupCpuLimit(*mountinfo, *cgroups, readFile);
        // The quota can only lower the count: 2.5 cores' worth allows 3 threads, but a process
        // pinned to 2 CPUs stays at 2.
        if (limit > 0)
            cores = std::min(cores, static_cast<int>(std::ceil(limit)));
    }
#endif
    return std::max(cores, 1);
}

} // namespace tesselka
