/*
 * Checks how browsers are started, found, timed out and cleaned up, with shell scripts posing as
 * the browser, so that no real one is needed. In the screenshot tests Make writes the script into
 * the fixture's folder and TakeScreenshot runs it; the script leaves its arguments and process ids
 * there as files. Arguments and Ended read those files, so they tell something only after
 * TakeScreenshot has returned or thrown. The test of the search writes python3 scripts of its own
 * and points PATH at them instead.
 */
#include "browser.h"
#include "tests/support/test_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tesselka {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// A stand-in for a browser: a shell script that records its arguments and its process id, starts
// a helper that outlives it (as a browser's helper processes may), and then does `behaviour`.
class FakeBrowser : public testing::Test
{
protected:
    // `behaviour` is shell text that runs last, after the records are written, so even a script
    // that hangs or fails there leaves its arguments and both process ids behind.
    test::Browser Make(test::BrowserKind kind, const std::string &behaviour)
    {
        const fs::path script = folder / "browser";
        // The stream is a temporary that closes at the end of this statement, so the whole script
        // is on disk before anything runs it.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "here=$(dirname \"$0\")\n"
                              << "printf '%s\\n' \"$@\" > \"$here/arguments\"\n"
                              << "sleep 1000 &\n"
                              << "echo $! > \"$here/helper.pid\"\n"
                              << "echo $$ > \"$here/browser.pid\"\n"
                              << behaviour << "\n";
        fs::permissions(script, fs::perms::owner_all);
        return {kind, "Fake", script, "Fake 1.0", folder / "snapshot.py"};
    }

    // Gives one entry for each line of the record, so an argument with a line break in it would
    // show up as two. The list is empty when the script never ran.
    std::vector<std::string> Arguments() const
    {
        std::ifstream in(folder / "arguments");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Whether the process the script wrote to `pidFile` has ended (a zombie that its new parent
    // has not reaped yet counts as ended). The kill is asynchronous, so this waits a little.
    bool Ended(const char *pidFile) const
    {
        // Stays 0 when the file is missing or holds no number; that gives false, so a helper that
        // was never started cannot pass for one that was killed.
        pid_t pid = 0;
        std::ifstream(folder / pidFile) >> pid;
        if (pid <= 0)
            return false;
        // 200 rounds of 10 ms: about two seconds before the process counts as still running.
        for (int i = 0; i < 200; ++i) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                return true;
            // The line reads like "123 (sleep) S 1 ...": the state letter stands two characters
            // after the closing parenthesis. The search goes from the end because the command name
            // may hold parentheses itself.
            const std::size_t state = line.rfind(')') + 2;
            if (state < line.size() && line[state] == 'Z')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // googletest builds a new fixture for each test, so each has its own. The script finds it
    // again through the path it was started with, `$0`.
    test::TempFolder folder;
};

TEST_F(FakeBrowser, ChromiumGetsAFreshHeadlessProfileAndTheWindowSize)
{
    // Writes the screenshot where --screenshot= says.
    const test::Browser browser = Make(test::BrowserKind::Chromium, R"(for a in "$@"; do
  case "$a" in --screenshot=*) echo png > "${a#--screenshot=}";; esac
done)");
    // The spaces must reach the browser as %20 in the page's URL. The page itself is never
    // written, as the script only records its arguments.
    fs::create_directories(folder / "my pages");
    const fs::path page = folder / "my pages" / "page one.html";
    test::TakeScreenshot(browser, page, 31, 170, folder / "shot.png", folder.Path());

    const std::vector<std::string> arguments = Arguments();
    EXPECT_THAT(arguments, Contains("--headless"));
    EXPECT_THAT(arguments, Contains("--window-size=31,170"));
    EXPECT_THAT(arguments, Contains("--force-device-scale-factor=1"));
    EXPECT_THAT(arguments, Contains("--screenshot=" + (folder / "shot.png").string()));
    EXPECT_THAT(arguments, Contains("--user-data-dir=" + (folder / "chromium-profile").string()));
    // The sandbox stays on unless Chromium cannot have it, which is when it runs as root.
    if (geteuid() == 0)
        EXPECT_THAT(arguments, Contains("--no-sandbox"));
    else
        EXPECT_THAT(arguments, Not(Contains("--no-sandbox")));
    // Stops the test here when nothing was recorded, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back(), "file://" + (folder / "my%20pages" / "page%20one.html").string());
    EXPECT_TRUE(Ended("helper.pid")) << "the helper outlived the browser";
}

TEST_F(FakeBrowser, FirefoxGetsAProfileWithOneDevicePixelPerPixel)
{
    // Firefox's form has the path as an argument of its own after --screenshot, not joined with
    // "=", so the script shifts through its arguments until `$2` is the path.
    const test::Browser browser = Make(test::BrowserKind::Firefox, R"(while [ $# -gt 0 ]; do
  [ "$1" = --screenshot ] && echo png > "$2"
  shift
done)");
    test::TakeScreenshot(browser, folder / "page.html", 200, 100, folder / "shot.png",
                         folder.Path());

    const std::vector<std::string> arguments = Arguments();
    EXPECT_THAT(arguments, Contains("--headless"));
    EXPECT_THAT(arguments, Contains("--no-remote"));
    EXPECT_THAT(arguments, Contains("--window-size=200,100"));
    EXPECT_THAT(arguments, Not(Contains("--no-sandbox")));
    // Firefox reads user.js from its profile at startup, so the scale is set there and not on the
    // command line.
    std::ifstream preferences(folder / "firefox-profile" / "user.js");
    std::stringstream text;
    text << preferences.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("\"layout.css.devPixelsPerPx\", \"1.0\""));
}

TEST_F(FakeBrowser, WebKitRunsItsScriptWithTheSizeTheScreenshotAndThePage)
{
    // The program stands for the Python that runs the script: the script's path comes first,
    // the screenshot's path third after it.
    const test::Browser browser = Make(test::BrowserKind::WebKit, R"(echo png > "$4")");
    test::TakeScreenshot(browser, folder / "page.html", 31, 170, folder / "shot.png",
                         folder.Path());

    // Compares the whole list, so an added, missing or reordered argument fails too; the script
    // takes its arguments by position.
    EXPECT_EQ(Arguments(),
              (std::vector<std::string>{(folder / "snapshot.py").string(), "31", "170",
                                        (folder / "shot.png").string(),
                                        "file://" + (folder / "page.html").string()}));
    EXPECT_TRUE(Ended("helper.pid")) << "the helper (Xvfb, WebKit's processes) outlived it";
}

TEST_F(FakeBrowser, WebKitIsFoundThroughThePythonThatHasItsBindings)
{
    // A Python of its own first in PATH (pyenv, a virtual environment) without WebKitGTK's
    // bindings, then one with them that answers for the script.
    const auto python = [&](const char *where, const std::string &body) {
        fs::create_directories(folder / where);
        std::ofstream(folder / where / "python3") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(folder / where / "python3", fs::perms::owner_all);
    };
    python("own", "echo \"ModuleNotFoundError: No module named 'gi'\" >&2\nexit 1");
    // Answers only when the first argument is a file that exists and the second is --version, so
    // the search must pass the real script's path. Both fakes use nothing but the shell's
    // built-ins, since PATH holds only their folders while they run.
    python("debian", R"([ "$2" = --version ] && [ -f "$1" ] && echo 'WebKitGTK 2.50.6')");
    const char *path = std::getenv("PATH");
    // A copy, because the pointer from getenv may no longer be valid once setenv changes PATH.
    const std::string savedPath = path != nullptr ? path : "";
    const auto find = [&](const std::string &folders) {
        setenv("PATH", folders.c_str(), 1);
        std::optional<test::Browser> found = test::FindBrowser(test::BrowserKind::WebKit);
        // PATH belongs to the whole test program, so it is put back before the result is checked:
        // a failed ASSERT leaves the test at once.
        setenv("PATH", savedPath.c_str(), 1);
        return found;
    };

    const std::optional<test::Browser> webkit
        = find((folder / "own").string() + ":" + (folder / "debian").string());
    ASSERT_TRUE(webkit.has_value());
    EXPECT_EQ(webkit->program, folder / "debian" / "python3");
    EXPECT_EQ(webkit->version, "WebKitGTK 2.50.6");
    EXPECT_EQ(webkit->name, "WebKit");
    EXPECT_EQ(webkit->script.filename(), "webkit_screenshot.py");
    // With only the failing Python in PATH there is no browser, which shows that a python3 is not
    // accepted just for being there.
    EXPECT_FALSE(find((folder / "own").string()).has_value());
}

TEST_F(FakeBrowser, OneThatHangsIsKilledWithItsHelpers)
{
    // The shell waits for this second sleep, so three processes are alive when the time is up: the
    // shell, its helper and the sleep.
    const test::Browser browser = Make(test::BrowserKind::Chromium, "sleep 1000");
    try {
        test::TakeScreenshot(browser, folder / "page.html", 200, 200, folder / "shot.png",
                             folder.Path(), std::chrono::seconds(1));
        FAIL() << "no error";
    } catch (const test::BrowserError &e) {
        EXPECT_THAT(e.what(), HasSubstr("did not finish within 1 s"));
    }
    // Here the script cannot end by itself within the test, so its own end shows the kill as well.
    EXPECT_TRUE(Ended("browser.pid"));
    EXPECT_TRUE(Ended("helper.pid"));
}

TEST_F(FakeBrowser, OneWithoutAScreenshotFailsWithItsOutput)
{
    // The \n is a real line break in the script: it first writes to its error output, then exits
    // with 3. The message must carry that output.
    const test::Browser browser
        = Make(test::BrowserKind::Chromium, "echo 'cannot open display' >&2\nexit 3");
    try {
        test::TakeScreenshot(browser, folder / "page.html", 200, 200, folder / "shot.png",
                             folder.Path());
        FAIL() << "no error";
    } catch (const test::BrowserError &e) {
        EXPECT_THAT(e.what(), HasSubstr("wrote no screenshot"));
        EXPECT_THAT(e.what(), HasSubstr("cannot open display"));
    }
    // The helper must be gone after a failed run too, not only after a screenshot or a timeout.
    EXPECT_TRUE(Ended("helper.pid"));
}

} // namespace
} // namespace tesselka
