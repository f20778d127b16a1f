#include "cli/terminal_host.h"

#include "cli/cli_options.h"
#include "cli/stop_signal.h"
#include "machine/available_memory.h"
#include "picture/picture_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tesselka {

namespace {

constexpr int kBarColumns = 50; // two percent per column; the line stays within 60 columns

} // namespace

TerminalHost::~TerminalHost()
{
    Erase();
}

void TerminalHost::LoadPicture(const std::filesystem::path &path, PictureSink &sink)
{
    // The command line reads "-" as standard input; a file of that name is "./-".
    m_memory.Begin([] { return StopSignal() != 0; });
    const PictureBytes bytes
        = path.native() == kStreamName ? ReadStreamPicture(STDIN_FILENO) : ReadPicture(path);
    // The file's bytes are held while the decoder writes the grid; the grid and the decoder's own
    // buffers are taken with MemoryFor when the decoder knows the size.
    m_memory.Loaded(bytes.Size());
    DecodePicture(bytes.View(), sink);
}

bool TerminalHost::ProcessEvents()
{
    // There are no window events to pump here; the only thing that can happen while a run works
    // is a signal, and the handler has already done all it may do in that context.
    return StopSignal() == 0;
}

void TerminalHost::ShowProgressPanel(bool visible)
{
    m_visible = visible;
    if (visible)
        Draw();
    else
        Erase();
}

void TerminalHost::StartProgress()
{
    SetProgress(1);
}

void TerminalHost::SetProgress(int percent)
{
    m_width = std::clamp(percent, 0, 100);
    if (m_visible)
        Draw();
}

std::uint64_t TerminalHost::MemoryAvailable()
{
    return AvailableMemoryBytes();
}

std::uint64_t TerminalHost::MemoryFor(std::uint64_t needed)
{
    return m_memory.Take(needed, [] { return StopSignal() != 0; });
}

void TerminalHost::GiveBackMemory()
{
    m_memory.GiveBack();
}

void TerminalHost::Draw()
{
    // The engine sets the width once per row of every pass; writing to the terminal only when it
    // changes keeps a tall picture from costing thousands of identical writes.
    if (!m_showProgress || m_width == m_drawnWidth)
        return;
    char line[kBarColumns + 16];
    const int filled = m_width * kBarColumns / 100;
    int n = 0;
    line[n++] = '\r';
    line[n++] = '[';
    for (int i = 0; i < kBarColumns; ++i)
        line[n++] = i < filled ? '#' : ' ';
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "] %3d%%", m_width);
    std::fwrite(line, 1, static_cast<std::size_t>(n), stderr);
    std::fflush(stderr);
    m_drawnWidth = m_width;
}

void TerminalHost::Erase()
{
    if (m_drawnWidth < 0)
        return;
    // Blanks rather than an ANSI erase sequence: every terminal understands them.
    char line[kBarColumns + 16];
    const int length = kBarColumns + 7; // "[", the bar, "] ", "100%"
    line[0] = '\r';
    std::fill(line + 1, line + 1 + length, ' ');
    line[1 + length] = '\r';
    std::fwrite(line, 1, static_cast<std::size_t>(length) + 2, stderr);
    std::fflush(stderr);
    m_drawnWidth = -1;
}

} // namespace tesselka
