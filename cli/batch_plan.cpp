#include "cli/batch_plan.h"

#include "engine/output_path.h"

#include <sys/stat.h>

#include <compare>
#include <filesystem>
#include <map>
#include <system_error>

namespace tesselka {

namespace {

// A file as the file system knows it: its device and inode when it exists, else its folder's and
// its name in that folder (a table not written yet), else its path as written (a folder that is
// not there: such a run fails in any case).
struct FileKey
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    auto operator<=>(const FileKey &) const = default;
};

std::optional<FileKey> ExistingFile(const std::filesystem::path &path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileKey{status.st_dev, status.st_ino, {}};
}

// The file that a table written at `output` replaces or creates; links are followed, as the
// writing does.
FileKey OutputFile(const std::string &output)
{
    std::error_code ec;
    const std::filesystem::path path = FollowLinks(PathFromText(output), ec);
    if (const auto existing = ExistingFile(path))
        return *existing;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (auto inFolder = ExistingFile(folder)) {
        inFolder->name = path.filename().native();
        return *inFolder;
    }
    return FileKey{0, 0, path.lexically_normal().native()};
}

} // namespace

std::vector<PlannedPicture> PlanBatch(const std::vector<std::string> &images,
                                      const std::optional<std::string> &output)
{
    std::vector<PlannedPicture> plan;
    std::map<FileKey, std::size_t> pictures; // the first IMAGE that is each file
    for (std::size_t i = 0; i < images.size(); ++i) {
        plan.push_back({images[i], output ? *output : OutputPathFor(images[i]), {}});
        if (images[i].empty())
            continue;
        if (const auto picture = ExistingFile(PathFromText(images[i])))
            pictures.emplace(*picture, i);
    }

    std::map<FileKey, std::size_t> tables; // the IMAGE that each table belongs to
    for (std::size_t i = 0; i < plan.size(); ++i) {
        PlannedPicture &entry = plan[i];
        // A picture that is not there fails as such in its turn and writes no table.
        const auto own = entry.image.empty() ? std::nullopt : ExistingFile(PathFromText(entry.image));
        if (!own)
            continue;
        const FileKey table = OutputFile(entry.output);
        const auto picture = pictures.find(table);
        // A table in place of its own picture is the run's own refusal.
        if (picture != pictures.end() && *own != table) {
            entry.refusal = "the HTML file " + entry.output + " would replace "
                + images[picture->second] + ", a picture of this batch";
            continue;
        }
        const auto [owner, first] = tables.emplace(table, i);
        if (!first) {
            entry.refusal = "the HTML file " + entry.output + " would replace the table of "
                + plan[owner->second].image;
        }
    }
    return plan;
}

} // namespace tesselka
