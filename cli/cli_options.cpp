#include "cli/cli_options.h"

#include "engine/settings/color_text.h"
#include "engine/settings/settings_table.h"
#include "engine/settings/size_text.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

namespace tesselka {

namespace {

// Sets what one of the command line's own options means. Returns false when the value is not one
// the option accepts.
using ApplyOption = bool (*)(CliOptions &options, const std::string &value);

// An option of the command line: one of the run's settings (kSettings), or one of the command
// line's own, which say what to convert and how to report.
struct KnownOption
{
    std::string_view longName;  // without the leading "--"
    char shortName;             // 0 when the option has no one-letter form
    bool takesValue;
    std::string accepted;       // the words a choice option accepts, for its message
    std::string valueName;      // the value's name in the usage text: "TEXT", "colspan|rowspan"
    std::string help;           // the rest of its line in the usage text
    std::string_view heading;   // the group it is listed under
    const Setting *setting;     // the setting it sets, or null
    ApplyOption apply;          // the command line's own options
};

// A whole number from 0 to 1024, digits only, so that "-j -1" or "-j 2x" is refused rather than
// read as something else.
bool ParseCount(int &count, const std::string &value)
{
    if (value.empty() || value.size() > 4
        || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    count = std::stoi(value);
    return count <= 1024;
}

// The numbers of the run's Text settings, as the command line takes them: whole numbers within the
// range each one's attribute takes, digits only, so that the table says what was typed. The
// window's boxes keep the lenient reading of the engine (" 1 2" is 12 there, "abc" 0), which
// would turn "--width 2x" into WIDTH=2 without a word. A cell of 1000 page pixels a pixel keeps
// the widest picture, 32768 pixels, within the 2^25 pixels that browsers lay a page out in.
struct NumberRange
{
    std::string_view field; // the Text setting's field in ConversionSettings
    int most;
};
// clang-format off
constexpr NumberRange kNumberRanges[] = {
    {"CellWidth",   1000},
    {"CellHeight",  1000},
    {"Border",      1000},
    {"CellSpacing", 1000},
    {"CellPadding", 1000},
    {"ColorMerge",  7},   // each component's band of 2^e values; 0 keeps every colour
};
// clang-format on

int MostOf(const Setting &s)
{
    for (const NumberRange &range : kNumberRanges) {
        if (range.field == s.field)
            return range.most;
    }
    return 0;
}

std::string WholeNumberForm(int most)
{
    return "a whole number from 0 to " + std::to_string(most);
}

// A whole number from 0 to `most`, digits only: "-2", "+2", " 2", "2x", "2.0" and "" are refused.
bool IsWholeNumber(std::string_view value, int most)
{
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::size_t first = std::min(value.find_first_not_of('0'), value.size());
    const std::string_view digits = value.substr(first); // leading zeros change no number
    return digits.size() <= 9 && (digits.empty() || std::stoi(std::string(digits)) <= most);
}

bool ParseJobs(CliOptions &options, const std::string &value)
{
    return ParseCount(options.jobs, value);
}

bool ParseThreads(CliOptions &options, const std::string &value)
{
    return ParseCount(options.threads, value);
}

// The usage text's headings: the window's blocks and frames, then the command line's own.
std::string_view Heading(SettingGroup group)
{
    switch (group) {
    case SettingGroup::Sizes:
        return "Cell size and table attributes";
    case SettingGroup::Merging:
        return "Merging and markup";
    case SettingGroup::Letter:
        return "Letters";
    case SettingGroup::Priority:
        return "Priority";
    case SettingGroup::Tiling:
        return "Exact tables";
    case SettingGroup::Transparency:
        return "Transparency";
    }
    return {};
}
constexpr std::string_view kOutputHeading = "Where the tables go";
constexpr std::string_view kPageHeading = "A whole page";
constexpr std::string_view kRunHeading = "Running";

KnownOption SettingOption(const Setting &s)
{
    KnownOption o{s.option, 0, s.kind != SettingKind::Flag, {}, {}, std::string(s.help),
                  Heading(s.group), &s, nullptr};
    if (s.kind == SettingKind::Text) {
        o.accepted = WholeNumberForm(MostOf(s));
        o.valueName = "N";
        o.help += " (" + o.accepted + "; default " + DefaultText(s) + ")";
    } else if (s.kind == SettingKind::Choice) {
        o.accepted = std::string(s.trueWord) + " or " + std::string(s.falseWord);
        o.valueName = std::string(s.trueWord) + "|" + std::string(s.falseWord);
        o.help += " (default " + DefaultText(s) + ")";
    } else if (s.kind == SettingKind::Color) {
        o.accepted = std::string(kColorTextForm);
        o.valueName = "COLOR";
        o.help += DefaultText(s).empty() ? " (by default no colour)" : " (default " + DefaultText(s) + ")";
    } else if (s.kind == SettingKind::Size) {
        o.accepted = std::string(kSizeTextForm);
        o.valueName = "SIZE";
        o.help += "; SIZE as 100000, 100K (102400) or 100KB (100000)";
    }
    return o;
}

// One row per option of the usage text: the run's settings, then the command line's own. Scripts
// rely on these names, so there are no abbreviations either: "--bor" would silently change meaning
// the day a "--bordercolor" arrives.
const std::vector<KnownOption> &Options()
{
    static const std::vector<KnownOption> options = [] {
        std::vector<KnownOption> all;
        for (const Setting &s : kSettings)
            all.push_back(SettingOption(s));
        // clang-format off
        all.push_back({"page",       0,   false, {}, {}, "write a whole HTML5 document around the table (doctype, character set, title, and a style that keeps the cells at their sizes), to open in a browser as it is", kPageHeading, nullptr,
                       [](CliOptions &o, const std::string &) { o.settings.Page = true; return true; }});
        all.push_back({"title",      0,   true,  {}, "TEXT", "the title of --page's document (default: the picture's file name)", kPageHeading, nullptr,
                       [](CliOptions &o, const std::string &v) { o.settings.Title = v; o.titleGiven = true; return true; }});
        all.push_back({"output",     'o', true,  {}, "PATH", "write the table of the one IMAGE to PATH instead of beside it; - is standard output, and /dev/null keeps none (to time a run)", kOutputHeading, nullptr,
                       [](CliOptions &o, const std::string &v) { o.output = v; return true; }});
        all.push_back({"output-dir", 'O', true,  {}, "DIR", "write each table into the folder DIR, under its own name", kOutputHeading, nullptr,
                       [](CliOptions &o, const std::string &v) { o.outputDir = v; return true; }});
        all.push_back({"keep-extension", 0, false, {}, {}, "name each table after its picture's whole file name, land.png.html for land.png, so that pictures of one name in several formats get a table each", kOutputHeading, nullptr,
                       [](CliOptions &o, const std::string &) { o.keepExtension = true; return true; }});
        all.push_back({"jobs",       'j', true,  "a whole number from 0 to 1024", "N", "convert N pictures at once (default 1; 0: one per core)", kRunHeading, nullptr,
                       ParseJobs});
        all.push_back({"threads",    0,   true,  "a whole number from 0 to 1024", "N", "threads for one picture (default 0: the usable cores shared among the jobs; 1: one thread)", kRunHeading, nullptr,
                       ParseThreads});
        all.push_back({"quiet",      'q', false, {}, {}, "no progress bar and no summary lines", kRunHeading, nullptr,
                       [](CliOptions &o, const std::string &) { o.quiet = true; return true; }});
        all.push_back({"help",       'h', false, {}, {}, "print this help and exit", kRunHeading, nullptr,
                       [](CliOptions &o, const std::string &) { o.help = true; return true; }});
        all.push_back({"version",    'V', false, {}, {}, "print the version and exit", kRunHeading, nullptr,
                       [](CliOptions &o, const std::string &) { o.version = true; return true; }});
        // clang-format on
        return all;
    }();
    return options;
}

const KnownOption *FindLong(std::string_view name)
{
    const auto it = std::find_if(Options().begin(), Options().end(),
                                 [name](const KnownOption &o) { return o.longName == name; });
    return it == Options().end() ? nullptr : &*it;
}

const KnownOption *FindShort(char name)
{
    const auto it = std::find_if(Options().begin(), Options().end(),
                                 [name](const KnownOption &o) { return o.shortName == name; });
    return it == Options().end() ? nullptr : &*it;
}

// One option's lines of the usage text: its names, and its help from one column on (or three
// blanks after a longer name), wrapped at 79 columns with each further line in that column, as
// help2man and a terminal both read it.
std::string WrappedOption(const std::string &names, std::string_view help)
{
    constexpr std::size_t kHelpColumn = 24;
    constexpr std::size_t kWidth = 79;
    std::string line = "  " + names;
    line.resize(std::max(line.size() + 3, kHelpColumn), ' ');
    const std::size_t column = line.size();
    std::string text;
    bool lineHasWord = false;
    while (!help.empty()) {
        const std::size_t end = std::min(help.find(' '), help.size());
        const std::string_view word = help.substr(0, end);
        if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line.assign(column, ' ');
            lineHasWord = false;
        }
        if (lineHasWord)
            line += ' ';
        line += word;
        lineHasWord = true;
        help.remove_prefix(std::min(end + 1, help.size()));
    }
    return text + line + "\n";
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Walks the words once; each step consumes one option (and its value) or one IMAGE.
class ArgumentReader
{
public:
    explicit ArgumentReader(const std::vector<std::string> &args) : m_args(args) { }

    std::variant<CliOptions, UsageError> Read()
    {
        bool optionsEnded = false;
        for (m_next = 0; m_next < m_args.size();) {
            const std::string &word = m_args[m_next++];
            if (!optionsEnded && word == "--") {
                optionsEnded = true;
            } else if (optionsEnded || word.size() < 2 || word[0] != '-') {
                m_options.images.push_back(word);
            } else if (word[1] == '-') {
                if (!ReadLong(word))
                    return UsageError{m_error};
            } else if (!ReadShorts(word)) {
                return UsageError{m_error};
            }
            if (m_options.help || m_options.version)
                return m_options;
        }
        if (m_options.titleGiven && !m_options.settings.Page)
            return UsageError{"--title names the document of --page; add --page"};
        if (m_options.settings.Exact && !m_mergeOption.empty()) {
            return UsageError{"--exact cannot be combined with --" + m_mergeOption
                              + ": the exact tiling chooses every cell itself"};
        }
        if (!m_options.settings.MaxBytes.empty() && !m_budgetOption.empty()) {
            return UsageError{"--max-bytes cannot be combined with --" + m_budgetOption
                              + ": the budget tiling chooses every cell and its colour itself"};
        }
        if (m_options.settings.Compact && !m_options.settings.Exact
            && m_options.settings.MaxBytes.empty()) {
            return UsageError{"--compact needs --exact or --max-bytes: only their tables have a "
                              "cell of span 1 in every column and row to carry the size"};
        }
        if (m_options.images.empty())
            return UsageError{"no IMAGE given"};
        if (m_options.output && m_options.images.size() > 1) {
            return UsageError{"--output takes one IMAGE, but "
                              + std::to_string(m_options.images.size()) + " were given"};
        }
        const auto streams = std::count(m_options.images.begin(), m_options.images.end(), kStreamName);
        if (streams > 1) {
            return UsageError{"standard input can be read once, but - was given "
                              + std::to_string(streams) + " times"};
        }
        // An empty word names no file: the system would answer "no such file" for the table's
        // path only once the picture has been read.
        if (m_options.output && m_options.output->empty())
            return UsageError{"--output needs a PATH, and '' names no file; for standard output use -o -"};
        if (m_options.outputDir && m_options.outputDir->empty())
            return UsageError{"--output-dir needs a folder, and '' names none"};
        if (m_options.outputDir) {
            if (m_options.output)
                return UsageError{"--output and --output-dir cannot be used together"};
            if (*m_options.outputDir == kStreamName)
                return UsageError{"--output-dir takes a folder; for standard output use -o -"};
            if (streams > 0) {
                return UsageError{"the picture of standard input has no name for --output-dir; "
                                  "use --output"};
            }
        }
        return m_options;
    }

private:
    // "--name", "--name=value" or "--name value".
    bool ReadLong(const std::string &word)
    {
        const std::size_t equals = word.find('=');
        const std::string_view name = std::string_view(word).substr(2, equals - 2);
        const std::string shown = "--" + std::string(name);
        const KnownOption *option = FindLong(name);
        if (!option)
            return Refuse("unknown option " + Quoted(shown));
        if (equals != std::string::npos) {
            if (!option->takesValue)
                return Refuse("option " + Quoted(shown) + " takes no value");
            return Apply(*option, shown, word.substr(equals + 1));
        }
        return ApplyWithNextValue(*option, shown);
    }

    // "-q", "-qh", "-o PATH", "-oPATH", "-qoPATH": letters that take no value may share a word,
    // and the first one that takes a value takes the rest of the word, as getopt does.
    bool ReadShorts(const std::string &word)
    {
        for (std::size_t i = 1; i < word.size(); ++i) {
            const std::string shown = std::string("-") + word[i];
            const KnownOption *option = FindShort(word[i]);
            if (!option)
                return Refuse("unknown option " + Quoted(shown));
            if (!option->takesValue) {
                Apply(*option, shown, {});
                if (m_options.help || m_options.version)
                    return true;
            } else if (i + 1 < word.size()) {
                return Apply(*option, shown, word.substr(i + 1));
            } else {
                return ApplyWithNextValue(*option, shown);
            }
        }
        return true;
    }

    bool ApplyWithNextValue(const KnownOption &option, const std::string &shown)
    {
        if (!option.takesValue)
            return Apply(option, shown, {});
        if (m_next >= m_args.size())
            return Refuse("option " + Quoted(shown) + " needs a value");
        return Apply(option, shown, m_args[m_next++]);
    }

    bool Apply(const KnownOption &option, const std::string &shown, const std::string &value)
    {
        // The options of the merges mean nothing with --exact; the first one given is named.
        if (option.setting && option.setting->shapesMerges && m_mergeOption.empty())
            m_mergeOption = option.longName;
        // Nor with --max-bytes, which also chooses the colours.
        if (option.setting && (option.setting->shapesMerges || option.longName == "color-merge")
            && m_budgetOption.empty())
            m_budgetOption = option.longName;
        bool accepted = false;
        if (!option.setting)
            accepted = option.apply(m_options, value);
        else if (option.setting->kind != SettingKind::Text || IsWholeNumber(value, MostOf(*option.setting)))
            accepted = ApplySetting(*option.setting, m_options.settings, value);
        if (accepted)
            return true;
        return Refuse("invalid value " + Quoted(value) + " for " + shown + "; use "
                      + option.accepted);
    }

    bool Refuse(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

    const std::vector<std::string> &m_args;
    std::size_t m_next = 0;
    CliOptions m_options;
    std::string m_error;
    std::string m_mergeOption;  // the first option given that shapes the merges
    std::string m_budgetOption; // the same, or --color-merge
};

} // namespace

std::variant<CliOptions, UsageError> ParseCliArguments(const std::vector<std::string> &args)
{
    return ArgumentReader(args).Read();
}

std::string_view CliUsage()
{
    static const std::string usage = [] {
        std::string text =
            "Usage: tesselka-cli [OPTIONS] IMAGE...\n"
            "Turns each IMAGE (BMP, GIF, JPEG, PNG or WebP) into an HTML file that holds\n"
            "one table: every pixel is a cell in the pixel's colour, and runs of one colour\n"
            "merge into larger cells. The file goes beside the picture, under its name with\n"
            "the extension .html. With - as IMAGE the picture is read from standard input\n"
            "and its table goes to standard output.\n";
        std::string_view heading;
        for (const KnownOption &o : Options()) {
            if (o.heading != heading) {
                heading = o.heading;
                text += "\n" + std::string(heading) + ":\n";
            }
            // "-o, --output", or "    --version" in the column of the long names.
            std::string names = o.shortName ? std::string("-") + o.shortName + ", --" : "    --";
            names += o.longName;
            if (!o.valueName.empty())
                names += " " + o.valueName;
            text += WrappedOption(names, o.help);
        }
        text += "\n"
                "N values are whole numbers, digits only: --width 2x, --border -2 or an empty\n"
                "value is refused (status 2), where the window reads its boxes as numbers as\n"
                "far as they go.\n"
                "COLOR values are six hexadecimal digits of red, green and blue, with or\n"
                "without a #, in either letter case: 1E1E1E, #ff8000.\n"
                "Each converted picture gets a summary line on standard output, or on standard\n"
                "error while a table goes to standard output; failures go to standard error.\n"
                "\n"
                "Exit status:\n"
                " 0  every IMAGE converted\n"
                " 1  an IMAGE failed, or standard output could not be written\n"
                " 2  the command line is not one tesselka-cli can run\n";
        return text;
    }();
    return usage;
}

} // namespace tesselka
