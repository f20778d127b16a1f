#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tesselka::test {

// A headless browser that draws a page into a PNG screenshot.
enum class BrowserKind { Chromium, Firefox };

inline void PrintTo(BrowserKind kind, std::ostream *out)
{
    *out << (kind == BrowserKind::Chromium ? "Chromium" : "Firefox");
}

struct Browser
{
    BrowserKind kind;
    std::string name;              // "Chromium", "Firefox"
    std::filesystem::path program; // the browser's command, found in PATH
    std::string version;           // its own version line, "Chromium 156.0…"
};

// The browser of this kind on this machine (Debian's `chromium` and `firefox-esr`), or nothing
// when it is not installed.
std::optional<Browser> FindBrowser(BrowserKind kind);

// A browser that did not produce its screenshot; the message holds the end of its output.
class BrowserError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opens the page at `page` (a local file) in a fresh headless browser with a window of
// `width` x `height` CSS pixels at one device pixel each, and writes what it draws to `png`.
// The browser runs with a new profile in `workFolder`, in a process group of its own, and is
// killed, with every process it started, when it has not finished within `timeout`. Throws
// BrowserError when it fails, times out or writes no screenshot.
void TakeScreenshot(const Browser &browser, const std::filesystem::path &page, int width,
                    int height, const std::filesystem::path &png,
                    const std::filesystem::path &workFolder,
                    std::chrono::seconds timeout = std::chrono::seconds(90));

} // namespace tesselka::test
