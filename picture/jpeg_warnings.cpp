#include "picture/jpeg_warnings.h"

namespace tesselka {

namespace {

// libjpeg's warnings about the coded data. Others, such as "extraneous bytes before marker"
// or unusual scan parameters, come with files that decode whole, and pass.
bool IsDamage(const QString &message)
{
    return message.startsWith(QLatin1String("Corrupt JPEG data: bad Huffman code"))
        || message.startsWith(QLatin1String("Corrupt JPEG data: premature end of data segment"))
        || message.startsWith(QLatin1String("Corrupt JPEG data: found marker"))
        || message.startsWith(QLatin1String("Premature end of JPEG file"));
}

} // namespace

JpegWarnings::JpegWarnings()
{
    const std::lock_guard lock(s_guard);
    if (s_users++ == 0)
        s_previous = qInstallMessageHandler(Handle);
    t_current = this;
}

JpegWarnings::~JpegWarnings()
{
    const std::lock_guard lock(s_guard);
    t_current = nullptr;
    if (--s_users == 0) {
        // Someone who put a handler of their own in front of ours in the meantime keeps it.
        if (const QtMessageHandler current = qInstallMessageHandler(s_previous); current != Handle)
            qInstallMessageHandler(current);
    }
}

void JpegWarnings::Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (JpegWarnings *current = t_current; current && current->m_damage.isEmpty()
        && context.category && qstrcmp(context.category, "qt.gui.imageio.jpeg") == 0
        && IsDamage(message))
        current->m_damage = message;
    if (const QtMessageHandler previous = s_previous)
        previous(type, context, message);
}

} // namespace tesselka
