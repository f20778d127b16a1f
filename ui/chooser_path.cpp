#include "ui/chooser_path.h"

#include <array>
#include <string_view>

namespace tesselka {

QString FullPathOf(const QString &folder, const QString &fileName)
{
    if (folder.endsWith(kPathSeparator))
        return folder + fileName;
    return folder + kPathSeparator + fileName;
}

QStringList PatternsOf(const QString &filter)
{
    QStringList patterns;
    for (const QString &part : filter.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns.append(pattern);
    }
    return patterns;
}

namespace {

bool IsUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + kPathSeparator);
}

} // namespace

bool ListsAsDrive(const QString &rootPath, const QByteArray &fileSystemType)
{
    // Mount points that only the system uses; /run also holds the per-user tmpfs and the
    // automounter's private views, /snap the package images.
    static const std::array<QString, 6> kSystemFolders = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/snap"), QStringLiteral("/var/snap"),
    };
    for (const QString &folder : kSystemFolders) {
        if (IsUnder(rootPath, folder))
            return false;
    }
    // Memory and kernel file systems hold no pictures worth choosing, even where they are mounted
    // elsewhere; squashfs is the read-only image format of snaps and live systems.
    static constexpr std::array<std::string_view, 18> kPseudoTypes = {
        "autofs",  "binfmt_misc", "bpf",        "cgroup",   "cgroup2", "configfs",
        "debugfs", "devpts",      "devtmpfs",   "fusectl",  "mqueue",  "proc",
        "pstore",  "ramfs",       "securityfs", "squashfs", "sysfs",   "tmpfs",
    };
    const std::string_view type(fileSystemType.constData(),
                                static_cast<std::size_t>(fileSystemType.size()));
    for (std::string_view pseudo : kPseudoTypes) {
        if (type == pseudo)
            return false;
    }
    return !rootPath.isEmpty();
}

} // namespace tesselka
