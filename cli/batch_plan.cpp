#include "cli/batch_plan.h"

#include "cli/cli_options.h"

#include "engine/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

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

// Whether `output` names the file that standard output already writes to: /dev/stdout, or the
// file of a shell's "> t.html" named again. Writing it through a replacing file would leave the
// stream open on the replaced file, so such a table goes to the stream.
bool IsStandardOutput(const std::string &output)
{
    struct stat stream = {};
    struct stat named = {};
    return fstat(STDOUT_FILENO, &stream) == 0 && stat(PathFromText(output).c_str(), &named) == 0
        && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino;
}

PlannedPicture Planned(const std::string &image, const std::optional<std::string> &output,
                       const std::optional<std::string> &outputDir)
{
    PlannedPicture planned{image, {}, {}};
    if (output) {
        planned.output = *output;
        planned.toStandardOutput = *output == kStreamName || IsStandardOutput(*output);
    } else if (image == kStreamName) {
        planned.output = std::string(kStreamName);
        planned.toStandardOutput = true;
    } else if (outputDir) {
        const std::filesystem::path name = PathFromText(OutputPathFor(image)).filename();
        planned.output = TextFromPath(PathFromText(*outputDir) / name);
    } else {
        planned.output = OutputPathFor(image);
    }
    return planned;
}

} // namespace

std::vector<PlannedPicture> PlanBatch(const std::vector<std::string> &images,
                                      const std::optional<std::string> &output,
                                      const std::optional<std::string> &outputDir)
{
    std::vector<PlannedPicture> plan;
    std::map<FileKey, std::size_t> pictures; // the first IMAGE that is each file
    for (std::size_t i = 0; i < images.size(); ++i) {
        plan.push_back(Planned(images[i], output, outputDir));
        // Standard input is no file of the batch, whatever a file named "-" may be.
        if (images[i].empty() || images[i] == kStreamName)
            continue;
        if (const auto picture = ExistingFile(PathFromText(images[i])))
            pictures.emplace(*picture, i);
    }

    std::map<FileKey, std::size_t> tables; // the IMAGE that each table belongs to
    for (std::size_t i = 0; i < plan.size(); ++i) {
        PlannedPicture &entry = plan[i];
        // A picture that is not there fails as such in its turn and writes no table; a table on
        // the stream replaces no file.
        const auto own = entry.image.empty() || entry.image == kStreamName
            ? std::nullopt
            : ExistingFile(PathFromText(entry.image));
        if (!own || entry.toStandardOutput)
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
