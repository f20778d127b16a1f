#include "ui/window_run_host.h"

#include "machine/available_memory.h"
#include "picture/picture_loader.h"
#include "ui/picture_box.h"
#include "ui/qt_adapter.h"

#include <QCoreApplication>
#include <QLabel>

#include <string>

namespace tesselka {

WindowRunHost::WindowRunHost(PictureBox *picture, QWidget *panel, QLabel *text, QWidget *barFill,
                             int minEventIntervalMs)
    : m_picture(picture), m_panel(panel), m_text(text), m_barFill(barFill),
      m_minEventIntervalMs(minEventIntervalMs)
{ }

namespace {

// Hands the decoder's rows on to the run's sink and remembers the size, so that the finished
// plane can become the preview.
class SizeNotingSink final : public PictureSink
{
public:
    explicit SizeNotingSink(PictureSink &next) : m_next(next) { }
    void Begin(int w, int h, std::size_t decoderBytes) override
    {
        m_next.Begin(w, h, decoderBytes);
        width = w;
        height = h;
    }
    std::uint32_t *Pixels() override { return m_next.Pixels(); }
    void RowsDone(int rows) override { m_next.RowsDone(rows); }
    PixelComposition Composition() const override { return m_next.Composition(); }

    int width = 0;
    int height = 0;

private:
    PictureSink &m_next;
};

} // namespace

void WindowRunHost::LoadPicture(const std::filesystem::path &path, PictureSink &sink)
{
    SizeNotingSink noting(sink);
    tesselka::LoadPicture(path, noting);
    // The preview is a copy of what the table is made from, so that the two cannot differ.
    m_picture->SetImage(ImageFromColorWords(noting.Pixels(), noting.width, noting.height));
}

bool WindowRunHost::ProcessEvents()
{
    // The engine asks every few thousand pixels, which on a fast machine is far more often than a
    // screen refreshes; a pass of processEvents costs tens of microseconds even when nothing is
    // pending, so the clock decides.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= m_minEventIntervalMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    return !m_stopRequested;
}

void WindowRunHost::ShowProgressPanel(bool visible)
{
    m_panel->setVisible(visible);
    // Decoding a large picture comes next and processes no events for a while: draw the panel
    // now so that the run shows at once, and let the first yield process events without waiting.
    if (visible) {
        m_panel->repaint();
        m_sinceEvents.invalidate();
    }
}

void WindowRunHost::StartProgress()
{
    m_barFill->resize(1, m_barFill->height());
    m_text->setText(QStringFromUtf8("処理中"));
}

void WindowRunHost::SetProgress(int percent)
{
    m_text->setText(QStringFromUtf8("処理中(" + std::to_string(percent) + "%)"));
    m_barFill->resize(percent, m_barFill->height());
}

std::uint64_t WindowRunHost::MemoryAvailable()
{
    return AvailableMemoryBytes();
}

} // namespace tesselka
