// The cost of keeping the window alive during a run: the same 4-megapixel conversion with the
// window's host (offscreen, progress panel shown, events processed at most every 10 ms) and with
// a host that does nothing but load the picture, as tesselka-cli's does without a terminal.
#include "engine/context/run_host.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "bench/bench_pictures.h"
#include "picture/picture_loader.h"
#include "tests/support/quiet_host.h"
#include "ui/form1.h"
#include "ui/qt_adapter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace tesselka {
namespace {

class LoaderOnlyHost : public test::QuietHost
{
public:
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override
    {
        // The qualification is needed: inside this method the plain name finds the member itself,
        // which would call itself without end.
        tesselka::LoadPicture(path, sink);
    }
};

// Writes the picture on first use and returns the same file to both hosts' benchmarks. A file left
// by an earlier run is reused as it is, so after a change to the size or to MakePicture the old
// one must be deleted by hand.
const std::filesystem::path &PicturePath(bench::Kind kind)
{
    static const auto photo = std::filesystem::temp_directory_path() / "tesselka-host-photo.bmp";
    static const auto flat = std::filesystem::temp_directory_path() / "tesselka-host-flat.bmp";
    const auto &path = kind == bench::Kind::Photo ? photo : flat;
    if (!std::filesystem::exists(path))
        bench::WriteBmp(bench::MakePicture(kind, 2000, 2000), path);
    return path;
}

void BM_CommandLineHost(benchmark::State &state, bench::Kind kind)
{
    ConversionSettings s;
    s.ImagePath = TextFromPath(PicturePath(kind));
    LoaderOnlyHost host;
    for (auto _ : state) {
        Conversion conversion(host);
        conversion.RunConversion(s);
    }
    // Items are pixels, 4,000,000 per iteration. The 64-bit iteration count comes first, so the
    // product stays in 64 bits: 1000 iterations give 4,000,000,000, too many for a 32-bit int.
    state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}

// The window and its engine are built once, outside the timed loop. A failed conversion would open
// a modal message box, and click() would not return until it closed.
void BM_WindowHost(benchmark::State &state, bench::Kind kind)
{
    Form1 window;
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("Text1"))
        ->setText(QStringFromPath(PicturePath(kind)));
    auto *create = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    for (auto _ : state)
        create->click(); // returns when the run has written its file
    state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}

// Wall time, because the default CPU time covers only the main thread and would miss work done on
// others.
BENCHMARK_CAPTURE(BM_CommandLineHost, photo, bench::Kind::Photo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowHost, photo, bench::Kind::Photo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandLineHost, flat, bench::Kind::Flat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowHost, flat, bench::Kind::Flat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace tesselka

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin from this variable. A value
    // already set is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the tables go; the pictures stay for the next run. A table that a filtered run never
    // wrote is no error here.
    std::filesystem::remove(std::filesystem::temp_directory_path() / "tesselka-host-photo.html");
    std::filesystem::remove(std::filesystem::temp_directory_path() / "tesselka-host-flat.html");
    return 0;
}
