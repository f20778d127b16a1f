// tesselka-cli: the conversion engine without a window, for batches and scripts.

#include "engine/conversion_error.h"
#include "engine/output/byte_sink.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/system_reason.h"

#include "cli/batch_plan.h"
#include "cli/cli_options.h"
#include "cli/closed_streams.h"
#include "cli/open_file_budget.h"
#include "cli/printable_text.h"
#include "cli/standard_output.h"
#include "cli/stop_signal.h"
#include "cli/terminal_host.h"
#include "machine/available_memory.h"
#include "machine/open_files.h"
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

// What a table within a byte budget gave up, for its summary line: nothing for an exact table.
std::string LossText(const tesselka::BudgetOutcome &budget)
{
    if (!budget.lossy)
        return {};
    char psnr[32];
    std::snprintf(psnr, sizeof psnr, "%.1f", budget.psnr);
    return std::string(", lossy: ") + psnr + " dB PSNR";
}

using namespace tesselka;

constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

// With -j, one bar on stderr for the whole batch: the pictures done of all of them. The lines
// printed while it is up go above it: each erases the bar, and the bar is drawn again after it.
class BatchBar
{
public:
    BatchBar(bool show, std::size_t total, MemoryBudget &memory)
        : m_bar(show, memory), m_total(total)
    {
        Update();
        m_bar.ShowProgressPanel(true);
    }
    ~BatchBar() { m_bar.ShowProgressPanel(false); }

    void PictureDone()
    {
        const std::lock_guard lock(m_mutex);
        ++m_done;
        Update();
    }

    // Runs `print` with the bar off the screen.
    template<typename Print>
    void Around(const Print &print)
    {
        const std::lock_guard lock(m_mutex);
        m_bar.ShowProgressPanel(false);
        print();
        m_bar.ShowProgressPanel(true);
    }

private:
    void Update()
    {
        m_bar.SetLabel(std::to_string(m_done) + " of " + std::to_string(m_total) + " pictures");
        m_bar.SetProgress(static_cast<int>(m_done * 100 / std::max<std::size_t>(m_total, 1)));
    }

    std::mutex m_mutex;
    TerminalHost m_bar;
    std::size_t m_total;
    std::size_t m_done = 0;
};

std::atomic<BatchBar *> g_batchBar{nullptr}; // the bar of a -j batch while it runs

void PrintLineNow(std::FILE *stream, const std::string &text)
{
    if (stream == stdout) {
        PrintToStandardOutput(text);
        return;
    }
    // One call: stdio keeps it whole between threads.
    std::fputs(text.c_str(), stream);
    std::fflush(stream); // a script reading the summary through a pipe sees each picture at once
}

// Prints `line` escaped, so that a name with a line feed or bytes that are not UTF-8 in it still
// gives one line that shows every byte.
void PrintLine(std::FILE *stream, const std::string &line)
{
    const std::string text = PrintableText(line) + "\n";
    if (BatchBar *bar = g_batchBar.load())
        bar->Around([&] { PrintLineNow(stream, text); });
    else
        PrintLineNow(stream, text);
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
    if (settings.Page && settings.Title.empty() && image == kStreamName)
        settings.Title = "standard input"; // a stream has no file name to give the page

    Conversion conversion(host);
    conversion.SetThreads(threads);
    try {
        const std::string &output = planned.output;
        if (planned.toStandardOutput) {
            StandardOutputPage page;
            conversion.RunConversion(settings, page);
        } else if (planned.discarded) {
            DiscardedPage page;
            conversion.RunConversion(settings, page);
        } else {
            conversion.RunConversion(settings, PathFromText(output));
        }
        if (!options.quiet) {
            const long long cells = conversion.CellCount();
            PrintLine(summary, image + " -> " + output + ": " + std::to_string(cells)
                                   + (cells == 1 ? " cell, " : " cells, ")
                                   + std::to_string(conversion.BytesWritten()) + " bytes"
                                   + LossText(conversion.Budget()));
        }
        return Outcome::Converted;
    } catch (const ConversionError &error) {
        if (deferShortage && error.Kind() == ErrorKind::OutOfMemory)
            return Outcome::ShortOfMemory;
        if (StandardOutputReaderGone() && planned.toStandardOutput)
            return Outcome::Failed; // the reader took what it wanted: nothing to report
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
    const BatchPlan batch
        = PlanBatch(options.images, options.output, options.outputDir, streams, options.keepExtension);
    const std::vector<PlannedPicture> &plan = batch.pictures;
    std::FILE *summary = batch.summaryToStandardOutput ? stdout : stderr;
    // The cores this process may use (its affinity and cgroup quota) are shared: N jobs at once
    // take at most cores / N threads each, so that jobs x threads stays within the cores.
    const auto cores = static_cast<std::size_t>(UsableCores());
    const std::size_t asked = std::min<std::size_t>(
        options.jobs == 0 ? cores : static_cast<std::size_t>(options.jobs), options.images.size());
    // Descriptors are not waited for as memory is: the runs at once are as many as they fit.
    const std::uint64_t openLimit = RaiseOpenFileLimit();
    const std::size_t jobs = JobsWithinOpenFiles(asked, openLimit, OpenDescriptors());
    if (jobs < asked)
        PrintLine(stderr, FewerJobsLine(asked, jobs, openLimit));
    const std::size_t perJob = std::max<std::size_t>(1, cores / std::max<std::size_t>(jobs, 1));
    const int runThreads = static_cast<int>(
        options.threads == 0 ? perJob : std::min(static_cast<std::size_t>(options.threads), perJob));
    MemoryBudget memory(AvailableMemoryBytes);
    // A bar drawn on the terminal that shows the table would cut into it.
    const bool tableOnStdout = std::any_of(plan.begin(), plan.end(), [](const PlannedPicture &p) {
        return p.toStandardOutput && p.refusal.empty();
    });
    const bool tableOnTerminal = tableOnStdout && isatty(STDOUT_FILENO) == 1;
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1 && !tableOnTerminal;
    if (jobs <= 1) {
        TerminalHost host(showProgress, memory);
        bool allConverted = true;
        for (const PlannedPicture &planned : plan) {
            if (StopSignal() != 0 || StandardOutputReaderGone())
                break;
            if (plan.size() > 1) // each picture's bar says whose it is
                host.SetLabel(PrintableText(planned.image));
            allConverted = ConvertPicture(host, options, planned, summary, runThreads)
                    == Outcome::Converted
                && allConverted;
            host.GiveBackMemory();
        }
        return allConverted;
    }

    // Several runs at once share stderr, so none draws a bar of its own: one bar counts the
    // pictures done. The summary and failure lines are written whole, one call each, and so never
    // interleave. They share the memory too: a run
    // whose need is not free waits for the others to give theirs back. What a run asks for as it
    // goes (the exact tiling's portions, a decoder's own buffers) is measured against what the
    // system has free, which the runs beside it lower; a picture that runs short so is tried
    // again after the others, alone, and fails only then. A picture from standard input is read
    // once, so it cannot be tried again.
    BatchBar bar(showProgress, plan.size(), memory);
    g_batchBar = &bar;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allConverted{true};
    std::mutex shortMutex;
    std::vector<std::size_t> shortOfMemory;
    const auto worker = [&] {
        TerminalHost host(false, memory);
        for (std::size_t i = next++; i < plan.size() && StopSignal() == 0 && !StandardOutputReaderGone();
             i = next++) {
            for (;;) {
                try {
                    const Outcome outcome = ConvertPicture(host, options, plan[i], summary,
                                                           runThreads, plan[i].image != "-");
                    if (outcome == Outcome::ShortOfMemory) {
                        const std::lock_guard lock(shortMutex);
                        shortOfMemory.push_back(i);
                    } else {
                        if (outcome == Outcome::Failed)
                            allConverted = false;
                        bar.PictureDone();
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
        if (StopSignal() != 0 || StandardOutputReaderGone())
            break;
        if (ConvertPicture(alone, options, plan[i], summary, aloneThreads) != Outcome::Converted)
            allConverted = false;
        bar.PictureDone();
        alone.GiveBackMemory();
    }
    g_batchBar = nullptr;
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
    // Also SIGPIPE: one sent with kill stops the run as the other signals do, while the one of a
    // write to a closed pipe on standard output only makes the write fail with EPIPE, so that the
    // run in progress ends cleanly (nothing half written is left) before the program ends by
    // SIGPIPE, silently, as a pipeline's tools do (EndAsTheClosedPipeWants).
    InstallStopSignalHandlers();

    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseCliArguments(args);
    if (const auto *usage = std::get_if<UsageError>(&parsed)) {
        PrintLine(stderr, "tesselka-cli: " + usage->message);
        PrintLine(stderr, "Try 'tesselka-cli --help' for more information.");
        return kExitUsage;
    }
    const auto &options = std::get<CliOptions>(parsed);
    if (options.help || options.version) {
        const bool printed = PrintToStandardOutput(options.help ? CliUsage() : "tesselka-cli " TESSELKA_VERSION "\n");
        EndAsTheClosedPipeWants();
        return printed ? kExitConverted : kExitSomeFailed;
    }
    if (options.outputDir && !OutputFolderIsThere(*options.outputDir))
        return kExitSomeFailed;

    const bool allConverted = ConvertAll(options, closed);
    RaiseStopSignal(); // after a stop, end as the signal would have; returns when there was none
    EndAsTheClosedPipeWants();
    return allConverted && !StandardOutputFailed() ? kExitConverted : kExitSomeFailed;
}
