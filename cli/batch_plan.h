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
    bool discarded = false;        // the table goes to /dev/null: made and counted, not kept
};

// The streams of the process as a batch finds them: the descriptors of standard input and output,
// whether each was closed when the program started (its number is then held by /dev/null, so
// that no file opened later takes it), and whether the summary lines are printed at all.
struct BatchStreams
{
    int input = 0;
    int output = 1;
    bool inputClosed = false;
    bool outputClosed = false;
    bool quiet = false;
};

struct BatchPlan
{
    std::vector<PlannedPicture> pictures;
    // The summary lines go to standard output: no table goes there, and it is no picture or table
    // of the batch (a ">> picture" or a "> table" of a shell); else they go to standard error.
    bool summaryToStandardOutput = true;
};

// Plans `images` in the order given, with the one `output` of -o or none, and the folder
// `outputDir` of -O that takes every table under its own name, or none. The picture "-" is read
// from standard input, and its table goes to standard output unless -o names a file; "-o -", or a
// path that is the file standard output writes to (/dev/stdout), sends the table there. A table
// that is /dev/null is made but not kept.
//
// Every file has one role: the files of the pictures, the tables' files and the files that the
// streams are (by device and inode, as named files are compared) are compared before any run.
// Two pictures whose tables are one file: the first named keeps it, each later one is refused
// with a message naming that first picture; a table on standard output is one of them, in its
// picture's place. A table that would be a picture of the batch (a file that exists, standard
// input's among them) is refused, and so is a table on standard output when that is a picture's
// file. The same file is found under every spelling of its path, through links and hard links;
// a picture that is not there takes no table from another one. A file that is no picture at all
// by its first bytes (empty, a table of an earlier run, a text) is refused at once with the
// reason its run would give, takes no table and is no picture to protect, so that `tesselka-cli *`
// run twice in one folder converts its pictures again. Standard input that is a terminal or was
// closed is refused for "-" at once, and standard output that was closed for a table.
//
// With `keepExtension` each table is named after its picture's whole file name ("land.png" gives
// "land.png.html"), so that pictures of one name in several formats get a table each; without
// it, a refusal for two pictures whose tables are one file names the table that
// --keep-extension would write, where that one would be apart.
BatchPlan PlanBatch(const std::vector<std::string> &images, const std::optional<std::string> &output,
                    const std::optional<std::string> &outputDir = std::nullopt,
                    const BatchStreams &streams = {}, bool keepExtension = false);

} // namespace tesselka
