#pragma once

#include <QFrame>
#include <QImage>

namespace tesselka {

// A box that shows a picture at its top left corner and takes the picture's size: after
// SetImage the inner area (contentsRect) is exactly the picture's width and height, and the frame
// lies outside it. The whole picture stays held, also where a parent clips the box from view;
// only the part in view is drawn.
class PictureBox : public QFrame
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Shows `image` and resizes the box to it plus its frame. A null image empties the box and
    // leaves its size.
    void SetImage(const QImage &image);
    const QImage &Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace tesselka
