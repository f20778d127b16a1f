#pragma once

#include <string_view>

namespace tesselka {

// Where the bytes of a page go: ReplacingFile puts them into a file that replaces its target once
// complete; the command line writes them to standard output as they come.
class ByteSink
{
public:
    virtual ~ByteSink() = default;

    // Writes all of `bytes`. Throws ConversionError (OutputNotWritable) when it cannot.
    virtual void Write(std::string_view bytes) = 0;
    // The page is complete. Throws as Write does.
    virtual void Commit() = 0;
};

} // namespace tesselka
