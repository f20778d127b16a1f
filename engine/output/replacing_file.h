#pragma once

#include "engine/output/byte_sink.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tesselka {

// A file that replaces `target` only when it is complete. On Linux the bytes go to an unnamed
// file in the target's folder (O_TMPFILE), so that a run killed at any moment (kill -9, the OOM
// killer, a power cut) leaves nothing behind; Commit() syncs it, gives it a name and renames it
// over the target, then syncs the folder. Where the folder's file system cannot make an unnamed
// file, and on other systems, a hidden file beside the target takes its place. Until Commit(),
// and whenever writing fails, the target keeps its old content; a ReplacingFile destroyed without
// a successful Commit() leaves no file behind. A symbolic link as the target is followed (also
// one that names no file yet), and stays a link. Every failure throws ConversionError
// (OutputNotWritable) with the path and the system's reason.
class ReplacingFile final : public ByteSink
{
public:
    enum class Temporary {
        Unnamed, // when the file system can make one, else Hidden
        Hidden,  // a hidden name beside the target from the start
    };

    explicit ReplacingFile(std::filesystem::path target, Temporary temporary = Temporary::Unnamed);
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void Write(std::string_view bytes) override;
    void Commit() override;

    // True while the bytes go to a file without a name.
    bool IsUnnamed() const { return m_unnamed; }

private:
    [[noreturn]] void Fail(const std::string &what, int error);
    void Discard();
    void OpenHidden();
    void LinkIntoPlace();

    std::filesystem::path m_shown; // the target as the caller named it, for messages
    std::string m_name;            // the file name of the target, links followed, in m_folder
    std::string m_hidden;          // the temporary file's name in m_folder, empty while unnamed
    int m_folder = -1;
    int m_file = -1;
    bool m_unnamed = false;
    int m_slot = -1; // this file's place among the named temporary files, -1 while it has none
    static constexpr long long kWriteBehind = 8 << 20; // bytes between two starts of the disk
    long long m_written = 0;   // bytes written so far
    long long m_flushedTo = 0; // bytes whose writeback has been started
};

// Removes every named temporary file that the ReplacingFiles of this process hold at this moment,
// and keeps new ones from being made, for a program that must end at once (a second stop signal).
// It waits for a rename or a link that is under way to finish. Safe to call from a signal
// handler; the ReplacingFiles must not be used afterwards, so the program ends next.
void RemoveTemporaryFilesBeforeExit();

} // namespace tesselka
