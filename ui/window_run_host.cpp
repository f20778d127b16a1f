#include "ui/window_run_host.h"

#include "picture/available_memory.h"
#include "picture/picture_loader.h"
#include "picture/qt_adapter.h"

#include "ui/picture_box.h"

#include <QCoreApplication>
#include <QLabel>

namespace tesselka {

WindowRunHost::WindowRunHost(PictureBox *picture, QWidget *panel, QLabel *text, QWidget *barFill,
                             int minEventIntervalMs)
    : m_picture(picture), m_panel(panel), m_text(text), m_barFill(barFill),
      m_minEventIntervalMs(minEventIntervalMs)
{ }

Picture WindowRunHost::LoadPicture(const std::filesystem::path &path)
{
    QImage image;
    Picture picture = LoadPictureForRun(path, &image);
    m_picture->SetImage(image);
    return picture;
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

void WindowRunHost::SetProgressText(const std::string &text)
{
    m_text->setText(QStringFromUtf8(text));
}

std::uint64_t WindowRunHost::MemoryAvailable()
{
    return AvailableMemoryBytes();
}

void WindowRunHost::SetProgressBarWidth(int pixels)
{
    m_barFill->resize(pixels, m_barFill->height());
}

} // namespace tesselka
