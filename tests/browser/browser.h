#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tesselka::test {

// A headless browser that draws a page into a PNG screenshot: the three engines that users meet.
enum class BrowserKind { Chromium, Firefox, WebKit };
inline constexpr BrowserKind kBrowserKinds[] = {BrowserKind::Chromium, BrowserKind::Firefox,
                                                BrowserKind::WebKit};

// "Chromium", "Firefox", "WebKit": also the tests' names.
constexpr const char *BrowserName(BrowserKind kind)
{
    return kind == BrowserKind::Chromium ? "Chromium"
        : kind == BrowserKind::Firefox   ? "Firefox"
                                         : "WebKit";
}

// The Debian packages that bring a browser of this kind, for the message when it is missing.
const char *BrowserPackages(BrowserKind kind);

inline void PrintTo(BrowserKind kind, std::ostream *out)
{
    *out << BrowserName(kind);
}

struct Browser
{
    BrowserKind kind;
    std::string name;              // "Chromium", "Firefox", "WebKit"
    std::filesystem::path program; // the browser's command, found in PATH
    std::string version;           // its own version line, "Chromium 156.0…", "WebKitGTK 2.50.6"
    // WebKit has no command of its own that takes screenshots: `program` is a Python 3 that runs
    // this script, which draws the page in WebKitGTK. Empty for the others.
    std::filesystem::path script;
};

// The browser of this kind on this machine (Debian's `chromium`, `firefox-esr`, and WebKitGTK
// through the first Python 3 in PATH that has its bindings, with Xvfb), or nothing when it is not
// installed.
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
