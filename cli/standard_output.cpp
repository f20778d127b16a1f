#include "cli/standard_output.h"

#include "engine/conversion_error.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace tesselka {

namespace {

std::atomic<bool> g_failed{false};
std::mutex g_printing;

std::string Reason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string CannotWrite(int error)
{
    return "cannot write standard output: " + Reason(error != 0 ? error : EIO);
}

} // namespace

void StandardOutputPage::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            g_failed = true;
            throw ConversionError(ErrorKind::OutputNotWritable, CannotWrite(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool PrintToStandardOutput(std::string_view text)
{
    const std::lock_guard lock(g_printing);
    if (g_failed)
        return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    const int error = errno;
    g_failed = true;
    std::fputs(("tesselka-cli: " + CannotWrite(error) + "\n").c_str(), stderr);
    return false;
}

bool StandardOutputFailed()
{
    return g_failed;
}

} // namespace tesselka
