#include "cli/terminal_host.h"

#include "cli/cli_options.h"
#include "cli/stop_signal.h"
#include "machine/available_memory.h"
#include "picture/picture_loader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal> // with sigaction(), which POSIX adds to it
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>

namespace tesselka {

namespace {

constexpr int kBarColumns = 50; // two percent per column; the line stays within 60 columns
constexpr int kAroundBar = 8;   // "[", "] ", "100%", and the last column, which would wrap
constexpr int kUnknownColumns = 80;
constexpr std::size_t kLabelBytes = 24; // with the bar, within 84 columns

// The last `most` bytes of `label` behind "...", cut where a character starts.
std::string ShortLabel(const std::string &label, std::size_t most = kLabelBytes)
{
    if (label.size() <= most)
        return label;
    if (most <= 3)
        return {};
    std::size_t from = label.size() - (most - 3);
    while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80)
        ++from; // a UTF-8 continuation byte
    return "..." + label.substr(from);
}

// Set by SIGWINCH: the terminal's width is read again before the next draw.
std::atomic<bool> g_resized{false};

extern "C" void OnResize(int)
{
    g_resized = true;
}

// The columns of the terminal on stderr; kUnknownColumns when it does not say.
int TerminalColumns()
{
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kUnknownColumns;
    return size.ws_col;
}

// The bar's columns in a terminal of `columns`: so that the line never reaches the last column
// and wraps; none below 9 columns, where the line is not drawn.
int BarColumns(int columns)
{
    return std::min(kBarColumns, columns - kAroundBar);
}

void WatchTheWidth()
{
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = OnResize;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return sigaction(SIGWINCH, &action, nullptr) == 0;
    }();
    static_cast<void>(installed);
}

} // namespace

TerminalHost::TerminalHost(bool showProgress, MemoryBudget &memory)
    : m_showProgress(showProgress), m_memory(memory)
{
    if (m_showProgress) {
        WatchTheWidth();
        m_columns = TerminalColumns();
        m_barColumns = BarColumns(m_columns);
    }
}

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
    m_width = 1;
    if (m_visible)
        Draw();
}

void TerminalHost::SetProgress(int percent)
{
    // A pass starts its own count where the passes before it ended, and its first rows may give a
    // percent below the one shown: the bar waits for it instead of going back.
    m_width = std::max(m_width, std::clamp(percent, 0, 100));
    if (m_visible)
        Draw();
}

void TerminalHost::SetLabel(const std::string &label)
{
    m_label = ShortLabel(label);
    m_drawnWidth = -1; // drawn again at the next call, with the new words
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
    if (m_showProgress && g_resized.exchange(false)) {
        // The old line may be longer than the new width: blanked as far as the new one reaches.
        const int columns = TerminalColumns();
        if (columns != m_columns && m_drawnLength > 0) {
            m_drawnLength = std::min(m_drawnLength, static_cast<std::size_t>(std::max(columns - 1, 0)));
            Erase();
        }
        m_columns = columns;
        m_barColumns = BarColumns(columns);
        m_drawnWidth = -1;
    }
    // The engine sets the width once per row of every pass; writing to the terminal only when it
    // changes keeps a tall picture from costing thousands of identical writes.
    if (!m_showProgress || m_width == m_drawnWidth || m_barColumns < 1)
        return;
    char line[kBarColumns + 16];
    const int filled = m_width * m_barColumns / 100;
    int n = 0;
    line[n++] = '\r';
    line[n++] = '[';
    for (int i = 0; i < m_barColumns; ++i)
        line[n++] = i < filled ? '#' : ' ';
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "] %3d%%", m_width);
    std::string text(line, static_cast<std::size_t>(n));
    // The label after the bar, as much of it as the terminal's width leaves, so that the line
    // never reaches its last column.
    const int room = m_columns - 1 - (n - 1) - 1;
    if (!m_label.empty() && room > 3)
        text += " " + ShortLabel(m_label, static_cast<std::size_t>(room));
    // A shorter line than the one on the screen: blanks over the rest of that one.
    const std::size_t length = text.size() - 1;
    if (length < m_drawnLength)
        text += std::string(m_drawnLength - length, ' ');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    m_drawnWidth = m_width;
    m_drawnLength = std::max(m_drawnLength, length);
}

void TerminalHost::Erase()
{
    if (m_drawnLength == 0)
        return;
    // Blanks rather than an ANSI erase sequence: every terminal understands them.
    const std::string line = "\r" + std::string(m_drawnLength, ' ') + "\r";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    m_drawnWidth = -1;
    m_drawnLength = 0;
}

} // namespace tesselka
