// Arbitrary bytes through the picture loader and a whole run. The first bytes of an input choose
// the run's options; the rest is the picture file, written where the run reads its picture. Whatever the bytes, the run either
// writes its table or fails with a ConversionError of one line, and it never leaves a temporary
// file behind.

#include "engine/context/run_host.h"
#include "engine/conversion_error.h"
#include "engine/run/conversion.h"
#include "engine/settings/conversion_settings.h"
#include "engine/settings/settings_table.h"

#include "picture/picture_loader.h"
#include "tests/support/quiet_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using namespace tesselka;

// Small pictures only, so that one input costs milliseconds: the fuzzer is after the decoders'
// and the passes' handling of odd bytes, and a large picture only repeats the same code over more
// pixels. Above a quarter megapixel (1 MB decoded, the loader's limit here) it refuses a
// picture before decoding it; above 64 K pixels, two rows of the widest picture, the host refuses
// it before the run.
constexpr int kAllocationLimitMegabytes = 1;
constexpr long long kMaxRunPixels = 2LL * kMaxPictureWidth;

// The option texts an input can choose besides each field's default (nibble 0): what TextValue
// reads in odd ways (signs, blanks, &H and &O numbers, exponents, overflow, nothing at all).
constexpr std::string_view kTexts[] = {
    {},    "0",  "1",    "2",          "-2", " 1 2", "&H1F", "0.5",
    "1e3", "&H", "&O17", "&HFFFFFFFF", "",   "3.7",  "-0.5", "99999999999999999999",
};

// The colours a colour setting can choose besides its default (0): a colour that pictures hold
// often, one they rarely hold, and the two forms and letter cases the option accepts.
constexpr std::string_view kColors[] = {{}, "FFFFFF", "#000000", "1e90Ff"};
// The sizes a size setting can choose besides its default (0, none): a budget below every table,
// one that most small pictures' exact tables fit, and one that makes most of them lossy.
constexpr std::string_view kSizes[] = {{}, "40", "2K", "300"};

// The bits that one setting of `kind` takes in the flag bytes: one for a flag or choice, two for a
// colour or a size (an index into kColors or kSizes, at an even bit, so that it never spans two
// bytes), none for a text, which takes a nibble after them.
constexpr int BitsOf(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Text:
        return 0;
    case SettingKind::Color:
    case SettingKind::Size:
        return 2;
    default:
        return 1;
    }
}

// The option bytes: the bits of each flag, choice, colour and size in the table's order from byte
// 0 (a flag or choice set: the value other than the default), then one nibble for each text from
// byte kFlagBytes (0: its default). All zero gives the window's defaults. The bytes have room for
// settings to come, so that a new one keeps the seed corpus valid: it only moves the bits after
// it (make_corpus.py writes the seeds from the same order).
constexpr std::size_t kFlagBytes = 4;
constexpr std::size_t kTextBytes = 4;
constexpr std::size_t kOptionBytes = kFlagBytes + kTextBytes;

// The flag bits and text nibbles the table takes, with the two-bit fields at even bits.
constexpr int CountOf(bool texts)
{
    int count = 0;
    for (const Setting &s : kSettings) {
        if (texts)
            count += s.kind == SettingKind::Text ? 1 : 0;
        else
            count += BitsOf(s.kind) == 2 ? (count % 2) + 2 : BitsOf(s.kind);
    }
    return count;
}
static_assert(CountOf(false) <= 8 * kFlagBytes && CountOf(true) <= 2 * kTextBytes,
              "the settings outgrew the option bytes: widen them here and in make_corpus.py");

ConversionSettings SettingsFrom(const std::uint8_t *options)
{
    ConversionSettings s;
    std::size_t bit = 0, nibble = 0;
    for (const Setting &setting : kSettings) {
        if (setting.kind == SettingKind::Text) {
            const std::uint8_t byte = options[kFlagBytes + nibble / 2];
            const int choice = (nibble % 2 == 0 ? byte : byte >> 4) & 0x0F;
            if (choice != 0)
                s.*setting.text = kTexts[choice];
            ++nibble;
        } else if (BitsOf(setting.kind) == 2) {
            bit += bit % 2;
            const int choice = (options[bit / 8] >> (bit % 8)) & 3;
            if (choice != 0)
                s.*setting.text = setting.kind == SettingKind::Color ? kColors[choice] : kSizes[choice];
            bit += 2;
        } else {
            if ((options[bit / 8] >> (bit % 8)) & 1)
                s.*setting.flag = !(s.*setting.flag);
            ++bit;
        }
    }
    return s;
}

// Refuses a picture larger than the fuzzer runs before the run allocates for it.
class SizeLimitedSink final : public PictureSink
{
public:
    explicit SizeLimitedSink(PictureSink &run) : m_run(run) { }
    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        if (static_cast<long long>(width) * height > kMaxRunPixels)
            throw ConversionError(ErrorKind::OutOfMemory, "larger than the fuzzer runs");
        m_run.Begin(width, height, decoderBytes);
    }
    std::uint32_t *Pixels() override { return m_run.Pixels(); }
    void RowsDone(int rows) override { m_run.RowsDone(rows); }
    PixelComposition Composition() const override { return m_run.Composition(); }

private:
    PictureSink &m_run;
};

// The run's host: the picture loads as the programs load it, with a smaller allocation limit.
class FuzzHost final : public test::QuietHost
{
public:
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override
    {
        SizeLimitedSink limited(sink);
        tesselka::LoadPicture(path, limited, kAllocationLimitMegabytes);
    }
    void ShowProgressPanel(bool visible) override { m_panelShown = visible; }
    void SetProgress(int percent) override
    {
        if (percent < 0 || percent > 100)
            Fail("progress out of range");
    }
    std::uint64_t MemoryAvailable() override { return std::uint64_t{64} << 20; }

    bool PanelShown() const { return m_panelShown; }

    [[noreturn]] static void Fail(const char *what)
    {
        std::fprintf(stderr, "picture_fuzzer: %s\n", what);
        std::abort();
    }

private:
    bool m_panelShown = false;
};

std::filesystem::path g_folder; // the run's output folder, empty between inputs

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static_cast<void>(argc);
    static_cast<void>(argv);
    std::string folder
        = (std::filesystem::temp_directory_path() / "picture-fuzzer-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        FuzzHost::Fail("cannot make the output folder");
    g_folder = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kOptionBytes)
        return -1; // not worth keeping in the corpus
    ConversionSettings settings = SettingsFrom(data);
    const std::filesystem::path picture = g_folder / "picture";
    const std::filesystem::path table = g_folder / "picture.html";
    settings.ImagePath = picture.string();
    {
        std::ofstream file(picture, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data + kOptionBytes),
                   static_cast<std::streamsize>(size - kOptionBytes));
        if (!file.flush())
            FuzzHost::Fail("cannot write the picture");
    }
    FuzzHost host;
    Conversion conversion(host, 64);

    bool converted = false;
    try {
        conversion.RunConversion(settings, table);
        converted = true;
    } catch (const ConversionError &error) {
        const std::string_view message = error.what();
        if (message.empty() || message.find('\n') != std::string_view::npos)
            FuzzHost::Fail("a failure's message is not one line");
        if (error.Kind() == ErrorKind::Cancelled || error.Kind() == ErrorKind::OutputIsPicture)
            FuzzHost::Fail("a failure of a kind this input cannot cause");
    }
    if (host.PanelShown())
        FuzzHost::Fail("the progress panel was left on");

    // The table exactly when the conversion converted, and nothing else beside the picture.
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(g_folder)) {
        if (entry.path() == picture)
            continue;
        ++entries;
        if (entry.path() != table || !converted)
            FuzzHost::Fail("a file other than the table was left behind");
    }
    if (converted && entries != 1)
        FuzzHost::Fail("a conversion that converted wrote no table");
    if (converted) {
        // The whole page: as many bytes as the conversion counted, ending with the table's last line.
        std::error_code ec;
        if (std::filesystem::file_size(table, ec)
            != static_cast<std::uintmax_t>(conversion.BytesWritten()))
            FuzzHost::Fail("the table's size is not what the conversion wrote");
        std::ifstream page(table, std::ios::binary);
        page.seekg(-10, std::ios::end);
        std::string end(10, '\0');
        page.read(end.data(), 10);
        if (end != "</TABLE>\r\n" && end != "</table>\r\n")
            FuzzHost::Fail("the table does not end with its last line");
    }
    std::error_code ec;
    std::filesystem::remove(table, ec);
    return 0;
}
