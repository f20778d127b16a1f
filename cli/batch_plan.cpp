#include "cli/batch_plan.h"

#include "cli/cli_options.h"

#include "engine/conversion_error.h"
#include "engine/output/output_path.h"

#include "picture/picture_structure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <compare>
#include <cstdint>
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

// The file that an open descriptor reads or writes: a file, a pipe, a terminal; with
// `regularOnly`, only a file, the one kind that can also be a picture or a table of the batch
// (a pipe or a terminal on both streams is no conflict).
std::optional<FileKey> OpenFile(int descriptor, bool regularOnly)
{
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || (regularOnly && !S_ISREG(status.st_mode)))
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
bool IsStream(const std::string &output, const std::optional<FileKey> &stream)
{
    return stream && ExistingFile(PathFromText(output)) == stream;
}

bool IsDiscard(const FileKey &table)
{
    static const std::optional<FileKey> null = ExistingFile("/dev/null");
    return null == table;
}

// Why the file `path` is no picture at all, by its first bytes, in the words its run would use
// ("not a BMP, GIF, JPEG, PNG or WebP picture"); empty when it may be one, and when it is no
// regular file or cannot be read here, which its run then reports. A FIFO is never opened: that
// would wait for a writer.
std::string NoPictureReason(const std::filesystem::path &path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return {};
    std::array<std::uint8_t, 16> head = {}; // every format's signature lies in its first 12 bytes
    const ssize_t length = read(file, head.data(), head.size());
    close(file);
    if (length < 0)
        return {};
    if (length == 0)
        return CannotReadPicture("the file is empty");
    if (!PictureFormatOf(std::span(head.data(), static_cast<std::size_t>(length))))
        return CannotReadPicture("not a BMP, GIF, JPEG, PNG or WebP picture");
    return {};
}

// The path of the table of `image` beside it: the name with its extension replaced by "html",
// or with `keepExtension` the whole name and ".html" ("land.png.html").
std::string TablePathFor(const std::string &image, bool keepExtension)
{
    return keepExtension ? image + ".html" : OutputPathFor(image);
}

// How a message names the picture of `image`.
std::string PictureName(const std::string &image)
{
    return image == kStreamName ? "the picture on standard input" : image;
}

PlannedPicture Planned(const std::string &image, const std::optional<std::string> &output,
                       const std::optional<std::string> &outputDir,
                       const std::optional<FileKey> &stream, bool keepExtension)
{
    PlannedPicture planned{image, {}, {}};
    if (output) {
        planned.output = *output;
        planned.toStandardOutput = *output == kStreamName || IsStream(*output, stream);
    } else if (image == kStreamName) {
        planned.output = std::string(kStreamName);
        planned.toStandardOutput = true;
    } else if (outputDir) {
        const std::filesystem::path name = PathFromText(TablePathFor(image, keepExtension)).filename();
        planned.output = TextFromPath(PathFromText(*outputDir) / name);
    } else {
        planned.output = TablePathFor(image, keepExtension);
    }
    return planned;
}

// Why a picture that can be read anyway is not read: standard input that a person would type
// into, or that is not there.
std::string StreamRefusal(const BatchStreams &streams)
{
    if (streams.inputClosed)
        return CannotReadPicture("standard input is closed");
    if (isatty(streams.input) == 1)
        return CannotReadPicture("standard input is a terminal; pipe a picture in or name a file");
    return {};
}

} // namespace

BatchPlan PlanBatch(const std::vector<std::string> &images, const std::optional<std::string> &output,
                    const std::optional<std::string> &outputDir, const BatchStreams &streams,
                    bool keepExtension)
{
    const auto open = [](int descriptor, bool closed, bool regularOnly) {
        return closed ? std::nullopt : OpenFile(descriptor, regularOnly);
    };
    const std::optional<FileKey> input = open(streams.input, streams.inputClosed, true);
    // Even when closed: "-o /dev/stdout" then names the stream, which is refused, not /dev/null.
    const std::optional<FileKey> stream = OpenFile(streams.output, false);
    const std::optional<FileKey> streamFile = open(streams.output, streams.outputClosed, true);

    BatchPlan batch;
    std::vector<PlannedPicture> &plan = batch.pictures;
    std::vector<std::optional<FileKey>> own; // each IMAGE's file, when it is there
    std::vector<bool> present;               // the IMAGE is there: a file, or standard input
    std::map<FileKey, std::size_t> pictures; // the first IMAGE that is each file
    for (std::size_t i = 0; i < images.size(); ++i) {
        plan.push_back(Planned(images[i], output, outputDir, stream, keepExtension));
        // "-" is standard input, whatever a file named "-" may be; an empty word names no file.
        if (images[i] == kStreamName)
            plan.back().refusal = StreamRefusal(streams);
        else if (!images[i].empty())
            plan.back().refusal = NoPictureReason(PathFromText(images[i]));
        own.push_back(images[i] == kStreamName  ? input
                      : images[i].empty()       ? std::nullopt
                      : !plan.back().refusal.empty() ? std::nullopt // no picture to protect
                                                : ExistingFile(PathFromText(images[i])));
        present.push_back(images[i] == kStreamName || own.back());
        if (own.back())
            pictures.emplace(*own.back(), i);
    }

    std::map<FileKey, std::size_t> tables; // the IMAGE that each table belongs to
    bool tableOnStream = false;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        PlannedPicture &entry = plan[i];
        // A picture that is not there fails as such in its turn and writes no table.
        if (!present[i] || !entry.refusal.empty())
            continue;
        if (entry.toStandardOutput && streams.outputClosed) {
            entry.refusal = "cannot write standard output: it is closed";
            continue;
        }
        const std::optional<FileKey> table = entry.toStandardOutput ? streamFile : OutputFile(entry.output);
        if (!table) { // a pipe or a terminal, which no other role can have
            tableOnStream = true;
            continue;
        }
        if (!entry.toStandardOutput && IsDiscard(*table)) {
            entry.discarded = true;
            continue;
        }
        const std::string shown = entry.toStandardOutput ? "standard output is "
                                                         : "the HTML file " + entry.output + " would replace ";
        const auto picture = pictures.find(*table);
        if (table == own[i]) {
            entry.refusal = shown + "the picture itself";
            continue;
        }
        if (picture != pictures.end()) {
            entry.refusal = shown + PictureName(images[picture->second])
                + (images[picture->second] == kStreamName ? "" : ", a picture of this batch");
            continue;
        }
        const auto [owner, first] = tables.emplace(*table, i);
        if (!first) {
            const PlannedPicture &kept = plan[owner->second];
            entry.refusal = shown + (entry.toStandardOutput ? "the HTML file of " : "the table of ")
                + PictureName(kept.image);
            // Two pictures of one name in two formats: the whole names would keep them apart.
            if (!output && !keepExtension && !kept.toStandardOutput && !entry.toStandardOutput) {
                const PlannedPicture apart = Planned(entry.image, output, outputDir, stream, true);
                const PlannedPicture keptApart = Planned(kept.image, output, outputDir, stream, true);
                if (OutputFile(apart.output) != OutputFile(keptApart.output))
                    entry.refusal += "; --keep-extension writes " + apart.output + " instead";
            }
            continue;
        }
        tableOnStream = tableOnStream || entry.toStandardOutput;
    }
    // The summary lines give way to a table on standard output, and never go into a picture or
    // a table of the batch.
    batch.summaryToStandardOutput = !tableOnStream && !streams.quiet
        && (!streamFile || (!pictures.contains(*streamFile) && !tables.contains(*streamFile)));
    return batch;
}

} // namespace tesselka
