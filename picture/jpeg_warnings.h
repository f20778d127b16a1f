#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace tesselka {

// What libjpeg says, through Qt's JPEG reader, about the coded data that this thread decodes while
// the object lives. A flipped bit in the coded data of a whole file is found nowhere else: libjpeg
// decodes past it, the blocks after it in wrong colours, and only warns. Qt passes the warning to
// the process's message handler, so this one is put in front of it for the length of the decode
// (the first decode of several at once puts it there, the last one takes it away) and hands
// every message on to the handler it stands in for, tesselka-cli's silencer among them.
// Messages of other threads and of other sources only pass through. Should the logging rules turn
// the reader's warnings off, nothing is caught and the picture converts as libjpeg decoded it.
class JpegWarnings
{
public:
    JpegWarnings();
    ~JpegWarnings();
    JpegWarnings(const JpegWarnings &) = delete;
    JpegWarnings &operator=(const JpegWarnings &) = delete;

    // The first warning that says the coded data is damaged, as libjpeg words it, or empty.
    QString Damage() const { return m_damage; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static inline std::mutex s_guard;
    static inline int s_users = 0;
    static inline std::atomic<QtMessageHandler> s_previous = nullptr;
    static inline thread_local JpegWarnings *t_current = nullptr;
    QString m_damage;
};

} // namespace tesselka
