#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tesselka {

// The descriptors that one run of a batch holds at most at once: its picture while it is read,
// then its page's folder and temporary file. (The memory's measure opens a few files of /proc and
// /sys, one run at a time, under the budget's lock: they come out of the reserve.)
inline constexpr int kFilesPerRun = 3;

// Descriptors kept for the rest of the process: standard streams, the stop pipe, the files the
// memory's measure and the cgroup reader open.
inline constexpr int kReservedFiles = 16;

// How many of `jobs` runs fit at once in `limit` open files when `open` are open already: at
// least 1, at most `jobs`. So that -j never fails a picture for want of descriptors ("too many
// open files") where the runs beside it hold them.
std::size_t JobsWithinOpenFiles(std::size_t jobs, std::uint64_t limit, int open);

// The line that says so, once, when -j asked for `asked` and `jobs` run: "tesselka-cli: -j 200
// runs 79 pictures at once: at most 256 files may be open (ulimit -n)".
std::string FewerJobsLine(std::size_t asked, std::size_t jobs, std::uint64_t limit);

} // namespace tesselka
