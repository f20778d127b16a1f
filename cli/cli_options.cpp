#include "cli/cli_options.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace tesselka {

namespace {

// Sets what one option means. Returns false when the value is not one the option accepts.
using ApplyOption = bool (*)(CliOptions &options, const std::string &value);

struct KnownOption
{
    std::string_view longName; // without the leading "--"
    char shortName;            // 0 when the option has no one-letter form
    bool takesValue;
    std::string_view accepted; // the words a choice option accepts, for its message
    ApplyOption apply;
};

// -j N: digits only, so that "-j -1" or "-j 2x" is refused rather than read as something else.
bool ParseJobs(CliOptions &options, const std::string &value)
{
    if (value.empty() || value.size() > 4
        || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    options.jobs = std::stoi(value);
    return options.jobs <= 1024;
}

// One row per option of the usage text; scripts rely on these names, so there are no
// abbreviations either: "--bor" would silently change meaning the day a "--bordercolor" arrives.
// clang-format off
constexpr KnownOption kOptions[] = {
    {"width",          0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.CellWidth = v; return true; }},
    {"height",         0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.CellHeight = v; return true; }},
    {"border",         0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.Border = v; return true; }},
    {"cell-spacing",   0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.CellSpacing = v; return true; }},
    {"cell-padding",   0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.CellPadding = v; return true; }},
    {"color-merge",    0,   true,  {}, [](CliOptions &o, const std::string &v) { o.settings.ColorMerge = v; return true; }},
    {"no-colspan",     0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.NoColspan = true; return true; }},
    {"no-rowspan",     0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.NoRowspan = true; return true; }},
    {"no-bothspan",    0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.NoBothspan = true; return true; }},
    {"quotes",         0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.AddQuotes = true; return true; }},
    {"skip-top-line",  0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.ColspanSkipTopLine = true; return true; }},
    {"skip-left-line", 0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.RowspanSkipLeftLine = true; return true; }},
    {"netscape",       0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.NetscapeFiller = true; return true; }},
    {"no-cell-size",   0,   false, {}, [](CliOptions &o, const std::string &) { o.settings.NoCellSize = true; return true; }},
    {"priority",       0,   true,  "colspan or rowspan",
        [](CliOptions &o, const std::string &v) { o.settings.ColspanFirst = v == "colspan"; return v == "colspan" || v == "rowspan"; }},
    {"letters",        0,   true,  "capital or little",
        [](CliOptions &o, const std::string &v) { o.settings.CapitalLetters = v == "capital"; return v == "capital" || v == "little"; }},
    {"output",         'o', true,  {}, [](CliOptions &o, const std::string &v) { o.output = v; return true; }},
    {"jobs",           'j', true,  "a whole number from 0 to 1024", ParseJobs},
    {"quiet",          'q', false, {}, [](CliOptions &o, const std::string &) { o.quiet = true; return true; }},
    {"help",           'h', false, {}, [](CliOptions &o, const std::string &) { o.help = true; return true; }},
    {"version",        0,   false, {}, [](CliOptions &o, const std::string &) { o.version = true; return true; }},
};
// clang-format on

const KnownOption *FindLong(std::string_view name)
{
    const auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [name](const KnownOption &o) { return o.longName == name; });
    return it == std::end(kOptions) ? nullptr : &*it;
}

const KnownOption *FindShort(char name)
{
    const auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [name](const KnownOption &o) { return o.shortName == name; });
    return it == std::end(kOptions) ? nullptr : &*it;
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
        if (m_options.images.empty())
            return UsageError{"no IMAGE given"};
        if (m_options.output && m_options.images.size() > 1) {
            return UsageError{"--output takes one IMAGE, but "
                              + std::to_string(m_options.images.size()) + " were given"};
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
        if (option.apply(m_options, value))
            return true;
        return Refuse("invalid value " + Quoted(value) + " for " + shown + "; use "
                      + std::string(option.accepted));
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
};

} // namespace

std::variant<CliOptions, UsageError> ParseCliArguments(const std::vector<std::string> &args)
{
    return ArgumentReader(args).Read();
}

std::string_view CliUsage()
{
    return "Usage: tesselka-cli [OPTIONS] IMAGE...\n"
           "Turns each IMAGE (BMP, GIF, JPEG or PNG) into an HTML table of its pixels, written\n"
           "beside it with the extension .html.\n"
           "\n"
           "  --width TEXT          CellWidth (default \"1\")\n"
           "  --height TEXT         CellHeight (default \"1\")\n"
           "  --border TEXT         Border (default \"0\")\n"
           "  --cell-spacing TEXT   CellSpacing (default \"0\")\n"
           "  --cell-padding TEXT   CellPadding (default \"0\")\n"
           "  --color-merge TEXT    ColorMerge (default \"0\")\n"
           "  --no-colspan  --no-rowspan  --no-bothspan\n"
           "  --quotes              AddQuotes\n"
           "  --skip-top-line       ColspanSkipTopLine\n"
           "  --skip-left-line      RowspanSkipLeftLine\n"
           "  --netscape            NetscapeFiller\n"
           "  --no-cell-size        NoCellSize\n"
           "  --priority colspan|rowspan   ColspanFirst (default colspan)\n"
           "  --letters capital|little     CapitalLetters (default capital)\n"
           "  -o, --output PATH     write here instead of beside the picture (one IMAGE only)\n"
           "  -j, --jobs N          convert N pictures at once (default 1; 0: one per core)\n"
           "  -q, --quiet           no progress bar and no summary line\n"
           "  -h, --help  --version\n"
           "\n"
           "TEXT values are used exactly as typed, as in the window's option boxes.\n"
           "Exit status: 0 when every IMAGE converted, 1 when any failed, 2 on a usage error.\n";
}

} // namespace tesselka
