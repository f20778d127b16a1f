#include "ui/shape.h"

#include <QPainter>

namespace tesselka {

Shape::Shape(QWidget *parent) : QWidget(parent)
{
    // Clicks on the bar belong to the panel behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::SetFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void Shape::SetBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

void Shape::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    if (m_fill.isValid())
        painter.fillRect(rect(), m_fill);
    if (m_border.isValid()) {
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen on integer coordinates draws right of and below the line, so the last
        // column and row are one in from the edge.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace tesselka
