#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tesselka::test {

// The child of `root` with this objectName and type, or nullptr.
template<typename Widget>
Widget *Child(const QWidget &root, const char *name)
{
    return root.findChild<Widget *>(QLatin1StringView(name));
}

// Writes a picture of this size in which every pixel differs from its right and lower neighbours,
// so that no span merge applies and every pixel becomes a cell. Returns whether it was saved.
inline bool WriteDistinctPicture(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 64 * (x / 256) + 32 * (y / 256)));
    }
    return image.save(path, "BMP");
}

// Counts the Show events a widget receives.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Runs `action` each time the event loop turns, for as long as it lives: in the tests that is
// inside a run's event processing, or inside a message box's own loop. A zero-interval timer
// fires on every pass of the loop, so what it sees follows the run's yields, not the clock.
class EachTurn
{
public:
    explicit EachTurn(std::function<void()> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(action));
        m_timer.start(0);
    }
    void Stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// Closes every message box that opens while it lives, and keeps what they said.
class MessageBoxCatcher
{
public:
    struct Caught
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QString detailedText;
        // The label that shows the text, as laid out on screen: its width and font.
        int textWidth = 0;
        QFont textFont = {};
    };

    MessageBoxCatcher()
        : m_turn([this] {
              auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
              if (!box || !box->isVisible())
                  return;
              Caught caught{box->icon(), box->windowTitle(), box->text(), box->detailedText()};
              caught.textFont = box->font();
              if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                  caught.textWidth = label->contentsRect().width();
                  caught.textFont = label->font();
              }
              boxes.append(caught);
              box->done(QMessageBox::Ok);
          })
    { }

    QList<Caught> boxes;

private:
    EachTurn m_turn;
};

} // namespace tesselka::test
