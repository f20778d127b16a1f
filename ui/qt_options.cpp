#include "ui/qt_options.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tesselka {

namespace {

// What QGuiApplication, QApplication and the X11 platform take from the command line: options
// whose value is the next word, those that also take it after "=", and those without one.
constexpr std::array kTakingAValue = {
    "platform"_L1, "platformpluginpath"_L1, "platformtheme"_L1, "plugin"_L1, "qwindowgeometry"_L1,
    "geometry"_L1, "qwindowtitle"_L1, "title"_L1, "qwindowicon"_L1, "icon"_L1, "session"_L1,
    "style"_L1, "stylesheet"_L1, "display"_L1, "name"_L1,
};
constexpr std::array kTakingEquals = {"style"_L1, "stylesheet"_L1, "qmljsdebugger"_L1};
constexpr std::array kFlags = {"reverse"_L1, "testability"_L1, "widgetcount"_L1, "sync"_L1,
                               "nograb"_L1, "dograb"_L1};

// The option's name without its dashes and without "=VALUE", or empty for a word that is no
// option.
QString OptionName(const QString &word)
{
    if (!word.startsWith(u'-') || word == u"-"_s)
        return {};
    const qsizetype start = word.startsWith(u"--"_s) ? 2 : 1;
    const qsizetype equals = word.indexOf(u'=');
    return word.mid(start, equals < 0 ? -1 : equals - start);
}

template <std::size_t N>
bool Among(const std::array<QLatin1StringView, N> &names, const QString &name)
{
    return std::any_of(names.begin(), names.end(), [&](QLatin1StringView n) { return n == name; });
}

} // namespace

QStringList WithoutQtOptions(const QStringList &arguments)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (i == 0) { // the program's name
            left.append(word);
            continue;
        }
        if (word == u"--"_s) {
            left.append(arguments.mid(i));
            break;
        }
        const QString name = OptionName(word);
        const bool equals = word.contains(u'=');
        if (equals ? Among(kTakingEquals, name) : Among(kFlags, name))
            continue;
        if (!equals && Among(kTakingAValue, name))
            ++i; // and its value
        else
            left.append(word);
    }
    return left;
}

QString RequestedPlatform(const QStringList &arguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != u"--"_s; ++i) {
        const QString &word = arguments[i];
        if (!word.contains(u'=') && OptionName(word) == u"platform"_s && i + 1 < arguments.size())
            platform = arguments[++i];
    }
    return platform;
}

} // namespace tesselka
