// The messages that README.md quotes are the program's own: each quote is found in the README and
// made by the real tesselka-cli, and the README quotes no message this table does not hold.

#include "tests/cli/cli_process.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

// README.md beside the fixtures' folder, at the top of the source tree.
std::string Readme()
{
    // The ".." steps are folded in the path's text, without asking the file system:
    // tests/data/./../../README.md becomes README.md.
    return ReadFileBytes((FixturePath(".") / "../../README.md").lexically_normal());
}

// Every text in double quotes outside code, its blanks and line ends as one blank each.
std::vector<std::string> QuotedTexts(std::string text)
{
    // Fenced blocks go first, as the single-backtick pattern below would pair up the backticks of
    // a fence. [\s\S] also takes line ends, which "." does not, and the lazy "*?" stops at the
    // nearest closing fence, so the prose between two blocks is kept.
    text = std::regex_replace(text, std::regex("```[\\s\\S]*?```"), "");
    text = std::regex_replace(text, std::regex("`[^`]*`"), "");
    std::vector<std::string> quotes;
    // Quotes pair up in order: one opens, the next closes, and the search goes on behind the
    // closing one. A last quote without a partner ends the loop.
    for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        std::istringstream words(text.substr(open + 1, close - open - 1));
        std::string quote, word;
        // Splitting at white space joins a quote that the README wraps over two lines, so it
        // equals its one-line entry in the table.
        while (words >> word)
            quote += (quote.empty() ? "" : " ") + word;
        quotes.push_back(quote);
        open = close;
    }
    return quotes;
}

// The window's captions, which the README names in quotes as the window shows them (its own tests
// check the captions).
const std::set<std::string> kCaptions = {"Create", "Create Exact Table", "Create Table Within Size\xE2\x80\xA6",
                                         "Not Add Width/Height", "Not Use Colspan", "Not Use Rowspan",
                                         "Priority"};

// The quote as a pattern: IMAGE, PATH, REASON, W x H and (…) stand for what the run fills in.
std::regex PatternOf(const std::string &quote)
{
    std::string pattern;
    // No step in the loop head: each branch moves i past what it has read, a placeholder's bytes
    // or one plain character.
    for (std::size_t i = 0; i < quote.size();) {
        const auto at = [&](const char *word) { return quote.compare(i, std::strlen(word), word) == 0; };
        // "cannot write PATH: REASON" becomes "cannot write \S+: .+"; a file name may hold no
        // blank, a reason may.
        if (at("IMAGE") || at("PATH")) {
            pattern += "\\S+";
            i += at("IMAGE") ? 5 : 4;
        } else if (at("REASON")) {
            pattern += ".+";
            i += 6;
        } else if (at("W x H")) {
            pattern += "[0-9]+ x [0-9]+";
            i += 5;
        } else if (at("(\xE2\x80\xA6)")) {
            pattern += "\\(.+\\)";
            // Five bytes: two parentheses and the three bytes of the ellipsis in UTF-8.
            i += 5;
        } else {
            // Characters with a meaning in a regex are escaped, so the dot of "land.html" matches
            // only a dot.
            if (std::strchr("\\^$.|?*+()[]{}", quote[i]))
                pattern += '\\';
            pattern += quote[i++];
        }
    }
    return std::regex(pattern);
}

struct QuotedMessage
{
    // Compared whole with what QuotedTexts returns, so its words must be one blank apart.
    const char *quote; // as the README has it
    // Gets a new folder that already holds 3x2.bmp, and adds what else its message needs.
    std::function<CliResult(const TempFolder &)> run;
};

CliResult Run(const TempFolder &folder, const std::vector<std::string> &args, ChildSetup setup = {})
{
    // With standard error on a pipe no progress bar is drawn, so the output holds no bar between
    // the messages.
    return RunCli(args, folder.Path(), StderrTo::Pipe, setup);
}

CliResult WithInput(const TempFolder &folder, const std::vector<std::string> &args, const char *file)
{
    ChildSetup setup;
    // Opened here, so closed here, but only after the run, which reads from it.
    const int input = open((folder.Path() / file).c_str(), O_RDONLY | O_CLOEXEC);
    setup.input = input;
    const CliResult run = Run(folder, args, setup);
    close(input);
    return run;
}

// clang-format off
const QuotedMessage kMessages[] = {
    {"invalid value '2x' for --width; use a whole number from 0 to 1000",
     [](const TempFolder &f) { return Run(f, {"--width", "2x", "3x2.bmp"}); }},
    {"Try 'tesselka-cli --help'",
     [](const TempFolder &f) { return Run(f, {"--bogus", "3x2.bmp"}); }},
    {"cannot read picture: no such file",
     [](const TempFolder &f) { return Run(f, {"missing.bmp"}); }},
    {"cannot read picture: it is a folder",
     [](const TempFolder &f) { fs::create_directory(f.Path() / "folder"); return Run(f, {"folder"}); }},
    {"cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture",
     [](const TempFolder &f) { f.CopyFixture("3x2.html", "old.html"); return Run(f, {"old.html"}); }},
    {"cannot read picture: the BMP data is damaged or incomplete (\xE2\x80\xA6)",
     [](const TempFolder &f) {
         const std::string bmp = ReadFileBytes(FixturePath("3x2.bmp"));
         // Only the last 5 bytes are missing: the start still marks the file as a BMP, so it gets
         // past the check for an unknown format.
         WriteFileBytes(f.Path() / "cut.bmp", bmp.substr(0, bmp.size() - 5));
         return Run(f, {"cut.bmp"}); }},
    {"cannot write PATH: REASON",
     [](const TempFolder &f) { return Run(f, {"-o", "missing/t.html", "3x2.bmp"}); }},
    {"tesselka-cli: IMAGE: cannot write standard output: REASON",
     [](const TempFolder &f) { ChildSetup s; s.outputFile = "/dev/full"; return Run(f, {"-o", "-", "3x2.bmp"}, s); }},
    {"the HTML file land.html would replace the table of land.png",
     [](const TempFolder &f) { f.CopyFixture("alpha.png", "land.png"); f.CopyFixture("grey-blocks.jpg", "land.jpg");
                               return Run(f, {"land.png", "land.jpg"}); }},
    {"the HTML file p.bmp would replace the picture itself",
     [](const TempFolder &f) { f.CopyFixture("3x2.bmp", "p.bmp"); return WithInput(f, {"-", "-o", "p.bmp"}, "p.bmp"); }},
    {"not enough memory for a W x H picture",
     [](const TempFolder &f) {
         SavePng(f.Path() / "large.png", 6000, 6000, [](int, int) { return 0xC86432u; });
         ChildSetup s;
         // 300 << 20 is 314,572,800 bytes for everything the process maps, its libraries included;
         // the 36 million pixels alone take 144 million at four bytes each.
         s.addressSpaceLimit = 300ll << 20;
         return Run(f, {"large.png"}, s); }},
    {"standard input is a terminal; pipe a picture in or name a file",
     [](const TempFolder &f) {
         // A pseudo-terminal stands in for a user's terminal. Its other side can be opened only
         // after grantpt and unlockpt, and O_NOCTTY keeps it from becoming the test's controlling
         // terminal.
         const int master = posix_openpt(O_RDWR | O_NOCTTY);
         grantpt(master);
         unlockpt(master);
         const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
         ChildSetup s;
         s.input = terminal;
         const CliResult run = Run(f, {"-"}, s);
         close(terminal);
         close(master);
         return run; }},
    {"tesselka-cli: IMAGE: the conversion was stopped",
     [](const TempFolder &f) {
         // A picture that stops arriving: the stop ends the wait for it.
         int fds[2];
         // If no pipe can be made, the empty result matches no pattern and the row fails.
         if (pipe2(fds, O_CLOEXEC) != 0)
             return CliResult{};
         ChildSetup s;
         s.input = fds[0];
         RunningCli cli({"-"}, f.Path(), StderrTo::Pipe, s);
         close(fds[0]);
         // Time for the program to start and wait for input; a signal that comes before it handles
         // SIGTERM would end it without the message.
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         cli.Signal(SIGTERM);
         const CliResult run = cli.Finish();
         // The write end stays open until the program has ended: closed earlier, it would give the
         // program an end of input instead of a wait.
         close(fds[1]);
         return run; }},
};
// clang-format on

TEST(Readme, QuotesOnlyMessagesThatTheProgramPrints)
{
    const std::vector<std::string> quotes = QuotedTexts(Readme());
    ASSERT_FALSE(quotes.empty());
    // Captions count as known but are never run, since the command line does not print them.
    std::set<std::string> known(kCaptions);
    for (const QuotedMessage &m : kMessages)
        known.insert(m.quote);
    for (const std::string &quote : quotes)
        EXPECT_TRUE(known.contains(quote)) << "README quotes \"" << quote << "\", which this test does not make";
    for (const QuotedMessage &m : kMessages) {
        SCOPED_TRACE(m.quote);
        EXPECT_THAT(quotes, testing::Contains(m.quote)) << "no longer quoted: take it out of this table";
#if defined(__SANITIZE_ADDRESS__)
        // Only the run is left out; that the README still quotes the message has been checked
        // above.
        if (std::string(m.quote).starts_with("not enough memory"))
            continue; // AddressSanitizer cannot run under an address-space limit
#endif
        TempFolder folder;
        folder.CopyFixture("3x2.bmp");
        const CliResult run = m.run(folder);
        const std::regex pattern = PatternOf(m.quote);
        // A search, not a whole match: a quote may leave out the "tesselka-cli: IMAGE: " that
        // comes before it, and may come from either stream.
        EXPECT_TRUE(std::regex_search(run.err, pattern) || std::regex_search(run.out, pattern))
            << "the program printed:\n" << run.err << run.out;
    }
}

} // namespace
} // namespace tesselka::test
