#pragma once

#include "engine/settings/conversion_settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tesselka {

// The name that stands for a stream: as IMAGE, standard input; as the value of -o, standard output.
inline constexpr std::string_view kStreamName = "-";

// What one tesselka-cli command asks for.
struct CliOptions
{
    ConversionSettings settings;       // ImagePath stays empty: each IMAGE gets its own copy
    std::vector<std::string> images;   // in the order given
    std::optional<std::string> output; // -o: where the one IMAGE's table goes; "-": stdout
    std::optional<std::string> outputDir; // -O: the folder that takes every table
    bool keepExtension = false;        // --keep-extension: land.png's table is land.png.html
    bool titleGiven = false;           // --title: settings.Title, which needs settings.Page
    int jobs = 1;                      // -j: pictures converted at once; 0 for one per core
    int threads = 0;                   // --threads: threads per picture; 0 for the cores per job
    bool quiet = false;                // -q: no progress bar, no summary lines
    bool help = false;                 // -h: print the usage and convert nothing
    bool version = false;              // --version: print the version and convert nothing
};

// A command line that cannot be run, as one line for a person ("unknown option '--bold'").
struct UsageError
{
    std::string message;
};

// Reads the arguments that follow the program name. An option's value is the rest of its word
// after "=" or, failing that, the next word, whatever that word holds ("--border -2", "--width
// ''"), and a number option's value (--width, --border, ...) is its text exactly as typed. "--" ends the options; a lone "-" is an IMAGE.
// The first --help or --version ends the reading: the result then carries only that request.
// Returns UsageError for an unknown option, a missing value, a value given to an option that
// takes none, a --priority or --letters word that is not one of its two, a --jobs or --threads value
// that is not a whole number from 0 to 1024, --title without --page, a number option's value that is not a whole number
// from 0 to its most (1000 for the cell's size and the table's attributes, 7 for --color-merge), --exact together with an option of the merges (--no-colspan,
// --no-rowspan, --no-bothspan, --priority, --skip-top-line, --skip-left-line), no IMAGE, --output
// with more than one IMAGE, "-" as IMAGE more
// than once, --output together with --output-dir, an empty --output or --output-dir (an empty
// word names no file), "-" as --output-dir, or "-" as IMAGE with --output-dir (a stream has no
// name to give its table).
std::variant<CliOptions, UsageError> ParseCliArguments(const std::vector<std::string> &args);

// The text of --help, ending in a line feed.
std::string_view CliUsage();

} // namespace tesselka
