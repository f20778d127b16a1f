/*
 * Writes a view by advancing it past what each write took; empty input returns 0 at once.
 */
#include "engine/output/descriptor_write.h"

#include <unistd.h>

#include <cerrno>

namespace tesselka {

int WriteToDescriptor(int descriptor, std::string_view bytes,
                      const std::function<int()> &beforeEach)
{
    while (!bytes.empty()) {
        if (beforeEach) {
            if (const int stop = beforeEach(); stop != 0)
                return stop;
        }
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            // The retry asks beforeEach again, so a stop can take effect after a signal.
            if (errno == EINTR)
                continue;
            // 0 would read as success.
            return errno != 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace tesselka
