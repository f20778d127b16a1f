// tesselka-cli: the conversion engine without a window, for batches and scripts.

#include "engine/conversion_error.h"
#include "engine/output/byte_sink.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/system_reason.h"

#include "cli/batch_plan.h"
#include "cli/cli_options.h"
#include "cli/closed_streams.h"
#include "cli/printable_text.h"
#include "cli/standard_output.h"
#include "cli/stop_signal.h"
#include "cli/terminal_host.h"
#include "machine/available_memory.h"
#include "machine/usable_cores.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace tesselka;

constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

// Prints `line` escaped, so that a name with a line feed or bytes that are not UTF-8 in it still
// gives one line that shows every byte.
void PrintLine(std::FILE *stream, const std::string &line)
{
    const std::string text = PrintableText(line) + "\n";
    if (stream == stdout) {
        PrintToStandardOutput(text);
        return;
    }
    // One call: stdio keeps it whole between threads.
    std::fputs(text.c_str(), stream);
    std::fflush(stream); // a script reading the summary through a pipe sees each picture at once
}

// A table that is made and counted but kept nowhere: "-o /dev/null", to time a run.
class DiscardedPage final : public ByteSink
{
public:
    void Write(std::string_view) override { }
    void Commit() override { }
};

void ReportFailure(const std::string &image, const std::string &message)
{
    PrintLine(stderr, "tesselka-cli: " + image + ": " + message);
}

enum class Outcome {
    Converted,
    Failed,        // reported on stderr
    ShortOfMemory, // not reported: the caller tries the picture again once it runs alone
};

// Converts one IMAGE with an engine of its own, so nothing of one picture's run reaches the next.
// A failure is reported on stderr, but with `deferShortage` a picture that ran short of memory
// is not: the memory that the runs beside it held may be what it lacked.
Outcome ConvertPicture(TerminalHost &host, const CliOptions &options,
                       const PlannedPicture &planned, std::FILE *summary, int threads,
                       bool deferShortage = false)
{
    const std::string &image = planned.image;
    // The engine takes an empty path as "nothing to do" (the window's empty path box); here an
    // empty word on the command line is a picture that is not there.
    if (image.empty()) {
        ReportFailure(image, CannotReadPicture(kNoSuchFile));
        return Outcome::Failed;
    }
    if (!planned.refusal.empty()) {
        ReportFailure(image, planned.refusal);
        return Outcome::Failed;
    }
    ConversionSettings settings = options.settings;
    settings.ImagePath = image;
    Conversion run(host);
    run.SetThreads(threads);
    try {
        const std::string &output = planned.output;
        if (planned.toStandardOutput) {
            StandardOutputPage page;
            run.RunConversion(settings, page);
        } else if (planned.discarded) {
            DiscardedPage page;
            run.RunConversion(settings, page);
        } else {
            run.RunConversion(settings, PathFromText(output));
        }
        if (!options.quiet) {
            const long long cells = run.CellCount();
            PrintLine(summary, image + " -> " + output + ": " + std::to_string(cells)
                                   + (cells == 1 ? " cell, " : " cells, ")
                                   + std::to_string(run.BytesWritten()) + " bytes");
        }
        return Outcome::Converted;
    } catch (const ConversionError &error) {
        if (deferShortage && error.Kind() == ErrorKind::OutOfMemory)
            return Outcome::ShortOfMemory;
        ReportFailure(image, error.what());
    } catch (const std::bad_alloc &) {
        if (deferShortage)
            return Outcome::ShortOfMemory;
        ReportFailure(image, "not enough memory");
    } catch (const std::exception &error) { // not expected; still one line and the next IMAGE
        ReportFailure(image, error.what());
    }
    return Outcome::Failed;
}

// Converts every IMAGE, `options.jobs` at a time, each with an engine and a host of its own; a
// failure of one picture does not stop the others. Where the tables go is decided for all of them
// first, so that no run replaces a picture or a table of another. Returns true when all converted.
bool ConvertAll(const CliOptions &options, const ClosedStreams &closed)
{
    BatchStreams streams;
    streams.inputClosed = closed.input;
    streams.outputClosed = closed.output;
    streams.quiet = options.quiet;
    const BatchPlan batch = PlanBatch(options.images, options.output, options.outputDir, streams);
    const std::vector<PlannedPicture> &plan = batch.pictures;
    std::FILE *summary = batch.summaryToStandardOutput ? stdout : stderr;
    // The cores this process may use (its affinity and cgroup quota) are shared: N jobs at once
    // take at most cores / N threads each, so that jobs x threads stays within the cores.
    const auto cores = static_cast<std::size_t>(UsableCores());
    const std::size_t jobs = std::min<std::size_t>(
        options.jobs == 0 ? cores : static_cast<std::size_t>(options.jobs), options.images.size());
    const std::size_t perJob = std::max<std::size_t>(1, cores / std::max<std::size_t>(jobs, 1));
    const int runThreads = static_cast<int>(
        options.threads == 0 ? perJob : std::min(static_cast<std::size_t>(options.threads), perJob));
    MemoryBudget memory(AvailableMemoryBytes);
    if (jobs <= 1) {
        // A bar drawn on the terminal that shows the table would cut into it.
        const bool tableOnStdout = std::any_of(plan.begin(), plan.end(), [](const PlannedPicture &p) {
            return p.toStandardOutput && p.refusal.empty();
        });
        const bool tableOnTerminal = tableOnStdout && isatty(STDOUT_FILENO) == 1;
        TerminalHost host(!options.quiet && isatty(STDERR_FILENO) == 1 && !tableOnTerminal, memory);
        bool allConverted = true;
        for (const PlannedPicture &planned : plan) {
            if (StopSignal() != 0)
                break;
            allConverted = ConvertPicture(host, options, planned, summary, runThreads)
                    == Outcome::Converted
                && allConverted;
            host.GiveBackMemory();
        }
        return allConverted;
    }

    // Several runs at once share stderr, so none draws a bar; the summary and failure lines are
    // written whole, one call each, and so never interleave. They share the memory too: a run
    // whose need is not free waits for the others to give theirs back. What a run asks for as it
    // goes (the exact tiling's portions, a decoder's own buffers) is measured against what the
    // system has free, which the runs beside it lower; a picture that runs short so is tried
    // again after the others, alone, and fails only then. A picture from standard input is read
    // once, so it cannot be tried again.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allConverted{true};
    std::mutex shortMutex;
    std::vector<std::size_t> shortOfMemory;
    const auto worker = [&] {
        TerminalHost host(false, memory);
        for (std::size_t i = next++; i < plan.size() && StopSignal() == 0; i = next++) {
            for (;;) {
                try {
                    const Outcome outcome = ConvertPicture(host, options, plan[i], summary,
                                                           runThreads, plan[i].image != "-");
                    if (outcome == Outcome::ShortOfMemory) {
                        const std::lock_guard lock(shortMutex);
                        shortOfMemory.push_back(i);
                    } else if (outcome == Outcome::Failed) {
                        allConverted = false;
                    }
                    break;
                } catch (const MemoryBudget::Deferred &) {
                    // Its picture is gone with its run, so that the others fit; it starts again.
                }
                host.GiveBackMemory();
            }
            host.GiveBackMemory();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < jobs; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread &thread : threads)
        thread.join();
    std::sort(shortOfMemory.begin(), shortOfMemory.end()); // in the order they were named
    const int aloneThreads = static_cast<int>(
        options.threads == 0 ? cores : std::min(static_cast<std::size_t>(options.threads), cores));
    TerminalHost alone(false, memory);
    for (const std::size_t i : shortOfMemory) {
        if (StopSignal() != 0)
            break;
        if (ConvertPicture(alone, options, plan[i], summary, aloneThreads) != Outcome::Converted)
            allConverted = false;
        alone.GiveBackMemory();
    }
    return allConverted;
}

// -O DIR must be a folder that is there: the tables are not spread over folders made on the way.
bool OutputFolderIsThere(const std::string &folder)
{
    struct stat status = {};
    std::string reason;
    if (stat(PathFromText(folder).c_str(), &status) != 0) {
        reason = errno == ENOENT ? "no such folder" : SystemReason(errno);
    } else if (!S_ISDIR(status.st_mode)) {
        reason = "it is not a folder";
    } else {
        return true;
    }
    PrintLine(stderr, "tesselka-cli: --output-dir " + folder + ": " + reason);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const ClosedStreams closed = HoldClosedStreams();
    if (closed.output)
        SetStandardOutputClosed();
    InstallStopSignalHandlers();
    // A closed pipe on standard output is a write error that the program reports and ends with 1;
    // SIGPIPE would end it without a word.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseCliArguments(args);
    if (const auto *usage = std::get_if<UsageError>(&parsed)) {
        PrintLine(stderr, "tesselka-cli: " + usage->message);
        PrintLine(stderr, "Try 'tesselka-cli --help' for more information.");
        return kExitUsage;
    }
    const auto &options = std::get<CliOptions>(parsed);
    if (options.help)
        return PrintToStandardOutput(CliUsage()) ? kExitConverted : kExitSomeFailed;
    if (options.version) {
        return PrintToStandardOutput("tesselka-cli " TESSELKA_VERSION "\n") ? kExitConverted
                                                                            : kExitSomeFailed;
    }
    if (options.outputDir && !OutputFolderIsThere(*options.outputDir))
        return kExitSomeFailed;

    const bool allConverted = ConvertAll(options, closed);
    RaiseStopSignal(); // after a stop, end as the signal would have; returns when there was none
    return allConverted && !StandardOutputFailed() ? kExitConverted : kExitSomeFailed;
}
