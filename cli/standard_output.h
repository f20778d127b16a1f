#pragma once

#include "engine/output/byte_sink.h"

#include <string>
#include <string_view>

namespace tesselka {

// A table written to standard output as it is made: a stream cannot be replaced once complete
// the way a file is, so a failure is reported as it arises (and the run exits 1) instead. Writes
// straight to the descriptor, past stdio, in the writer's large blocks. Throws ConversionError
// (OutputNotWritable, "cannot write standard output: no space left on device"), or Cancelled when
// a stop signal arrives while the stream takes nothing (a reader that has stopped reading) or
// when the reader has closed the pipe (`| head -c 10`): see StandardOutputReaderGone.
class StandardOutputPage final : public ByteSink
{
public:
    void Write(std::string_view bytes) override;
    void Commit() override { }
};

// Writes `text` to standard output at once, past stdio, so that each line reaches a pipe as it
// is made; safe from several threads. The first failure (a full disk) is reported on stderr as
// "tesselka-cli: cannot write standard output: REASON"; from then on nothing more is written. A
// pipe whose reader has gone is no failure to report: see StandardOutputReaderGone. A stop signal while the stream takes nothing ends the write without a message: the
// stop is reported instead. Returns false when the text was not written.
bool PrintToStandardOutput(std::string_view text);

// Standard output was closed when the program started (see HoldClosedStreams): every write to it
// fails as above, with the reason "it is closed".
void SetStandardOutputClosed();

// True once a write to standard output has failed, through PrintToStandardOutput or a
// StandardOutputPage.
bool StandardOutputFailed();

// True once a write to standard output has found the pipe without a reader (EPIPE): the next
// command of a pipeline has read what it wanted and ended. The program then converts no further
// picture, reports nothing, and ends as a pipeline's tools do, by SIGPIPE
// (EndAsTheClosedPipeWants).
bool StandardOutputReaderGone();

// Ends the process by SIGPIPE, silently, when StandardOutputReaderGone; returns otherwise. Called
// once the runs are over, so that every file they wrote is complete or gone.
void EndAsTheClosedPipeWants();

} // namespace tesselka
