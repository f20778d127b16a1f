#pragma once

namespace tesselka {

// Which of the standard streams the program was started without (a shell's ">&-" or "<&-").
struct ClosedStreams
{
    bool input = false;
    bool output = false;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes its number (a table or a picture would then receive the summary
// lines), and says which of standard input and output were closed, for their own messages. Call
// first thing in main, before anything opens a file.
ClosedStreams HoldClosedStreams();

} // namespace tesselka
