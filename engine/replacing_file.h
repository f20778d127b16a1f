#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace tesselka {

// A file that replaces `target` only when it is complete: the bytes go to a new temporary file in
// the target's folder, and Commit() renames it over the target. Until then, and whenever writing
// fails, the target keeps its old content; a ReplacingFile that is destroyed without a successful
// Commit() removes its temporary file. Every failure throws ConversionError (OutputNotWritable)
// with the path and the system's reason.
class ReplacingFile
{
public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void Write(std::string_view bytes);
    void Commit();

    const std::filesystem::path &TemporaryPath() const { return m_temporary; }

private:
    [[noreturn]] void Fail(const std::string &what, int error);
    void Discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE *m_file = nullptr;
};

} // namespace tesselka
