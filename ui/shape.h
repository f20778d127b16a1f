#pragma once

#include <QColor>
#include <QWidget>

namespace tesselka {

// A plain rectangle the size of the widget: filled with one colour, outlined with a one-pixel
// line, or both. Takes no input; the progress bar is made of two of them.
class Shape : public QWidget
{
    Q_OBJECT

public:
    explicit Shape(QWidget *parent = nullptr);

    // An invalid colour leaves the fill (or the outline) out; both are left out at first.
    void SetFillColor(const QColor &color);
    void SetBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace tesselka
