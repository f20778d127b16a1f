#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tesselka {

// One IMAGE of a batch and where its table goes, decided for the whole batch before any run
// starts, so that the outcome does not depend on which run ends first (tesselka-cli -j).
struct PlannedPicture
{
    std::string image;
    std::string output;  // the table's path, as given with -o or made from the IMAGE; "-" for
                         // standard output
    std::string refusal; // why the picture is not converted at all, or empty
    bool toStandardOutput = false; // "-o -", "-" as IMAGE without -o, or -o naming what stdout is
};

// Plans `images` in the order given, with the one `output` of -o or none, and the folder
// `outputDir` of -O that takes every table under its own name, or none. The picture "-" is read
// from standard input, and its table goes to standard output unless -o names a file; "-o -", or a
// path that is the file standard output writes to (/dev/stdout), sends the table there. Two
// pictures whose
// tables are one file: the first named keeps it, each later one is refused with a message naming
// that first picture. A table that would be another picture of the batch (a file that exists) is
// refused. The same file is found under every spelling of its path, through links and hard links;
// a picture that is not there takes no table from another one.
std::vector<PlannedPicture> PlanBatch(const std::vector<std::string> &images,
                                      const std::optional<std::string> &output,
                                      const std::optional<std::string> &outputDir = std::nullopt);

} // namespace tesselka
