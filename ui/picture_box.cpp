#include "ui/picture_box.h"

#include <QPaintEvent>
#include <QPainter>

namespace tesselka {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent) { }

void PictureBox::SetImage(const QImage &image)
{
    m_image = image; // shares the pixels with the run's picture; nothing is copied
    if (!m_image.isNull()) {
        const int frame = 2 * frameWidth();
        resize(m_image.width() + frame, m_image.height() + frame);
    }
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_image.isNull())
        return;
    // A picture of thousands of pixels a side sits behind a clip of about a hundred: draw only
    // the part that needs painting, so that a repaint during a run stays cheap.
    const QRect inner = contentsRect();
    const QRect target = event->rect() & QRect(inner.topLeft(), m_image.size());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(target, m_image, target.translated(-inner.topLeft()));
}

} // namespace tesselka
