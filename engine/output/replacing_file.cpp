#include "engine/output/replacing_file.h"

#include "engine/conversion_error.h"
#include "engine/output/descriptor_write.h"
#include "engine/output/output_path.h"
#include "engine/system_reason.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <system_error>

namespace tesselka {

namespace {

// --- The named temporary files of the process, for an exit that cannot wait for the runs ------

// A slot is Free, Named (its file exists under `name` in `folder`), or Changing: a thread is
// making, renaming or removing a temporary name, and the slot says nothing until it is done.
enum : int { kFree, kChanging, kNamed };

struct NamedTemporary
{
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[256] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "written from a signal handler");

// More than the runs that can go at once (tesselka-cli -j takes at most 1024); a file that finds
// no free slot still works, only a second stop signal cannot remove it.
constexpr int kMaxNamed = 2048;
NamedTemporary g_named[kMaxNamed];
std::atomic<bool> g_exiting{false};

// A change of names in the folder that an exit must not cut in two. Signals wait while it lasts
// on this thread, so the exit's handler never runs in the middle of it here, and an exit on
// another thread waits for it to end. Failures are reported after its end, never inside it.
class NameChange
{
public:
    // Takes a free slot when `slot` is -1, and leaves it -1 when none is free.
    explicit NameChange(int &slot) : m_slot(slot)
    {
        sigset_t all;
        sigfillset(&all);
        for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
            sigdelset(&all, synchronous);
        pthread_sigmask(SIG_BLOCK, &all, &m_mask);
        if (m_slot < 0) {
            for (int i = 0; i < kMaxNamed; ++i) {
                int expected = kFree;
                if (g_named[i].state.compare_exchange_strong(expected, kChanging)) {
                    m_slot = i;
                    break;
                }
            }
        } else {
            m_after = g_named[m_slot].state.exchange(kChanging);
        }
        if (g_exiting.load()) {
            // The program ends at this moment; a new name now could outlive it.
            if (m_slot >= 0)
                g_named[m_slot].state.store(m_after);
            for (;;)
                pause();
        }
    }
    ~NameChange()
    {
        if (m_slot >= 0) {
            g_named[m_slot].state.store(m_after);
            if (m_after == kFree)
                m_slot = -1;
        }
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    NameChange(const NameChange &) = delete;
    NameChange &operator=(const NameChange &) = delete;

    // The change leaves a file under `name` in `folder`.
    void Named(int folder, const std::string &name)
    {
        if (m_slot < 0 || name.size() >= sizeof g_named[0].name)
            return;
        g_named[m_slot].folder = folder;
        name.copy(g_named[m_slot].name, name.size());
        g_named[m_slot].name[name.size()] = '\0';
        m_after = kNamed;
    }
    // The change leaves no named file.
    void Unnamed() { m_after = kFree; }

private:
    int &m_slot;
    int m_after = kFree;
    sigset_t m_mask;
};

// --- Names and links -----------------------------------------------------------------------------

// Bytes of the target's name kept in the temporary file's name.
constexpr std::size_t kMaxKeptNameBytes = 200;

// A hidden name beside the target, so that the rename stays within one file system and the folder
// listing does not show a half-written page. The name is cut, at a whole UTF-8 character when it
// is UTF-8, so that the 15 bytes added keep it within the usual 255-byte limit.
std::string HiddenName(std::string name, std::mt19937_64 &random)
{
    if (name.size() > kMaxKeptNameBytes) {
        std::size_t cut = kMaxKeptNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        name.resize(cut);
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08llx.tmp",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    return "." + name + suffix;
}

#ifdef O_TMPFILE
// The file systems that cannot make an unnamed file say so in one of these ways.
bool CannotMakeUnnamed(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// An unnamed file is given its name through /proc when the process may not link it by its
// descriptor alone (AT_EMPTY_PATH needs a capability on older kernels).
std::string ProcPath(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}

int LinkUnnamed(int file, int folder, const std::string &name)
{
    if (linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return errno;
    if (linkat(AT_FDCWD, ProcPath(file).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}
#endif

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target, Temporary temporary)
    : m_shown(std::move(target))
{
    std::error_code ec;
    // A link is followed: the file it names is the one replaced (or created, when it names none
    // yet), and the link stays a link.
    const std::filesystem::path resolved = FollowLinks(m_shown, ec);
    if (ec)
        Fail("", ec.value());
    m_name = resolved.filename().native();
    if (m_name.empty() || m_name == "." || m_name == "..") { // "out/": a folder's name
        struct stat status = {};
        if (stat(resolved.c_str(), &status) != 0)
            Fail("", errno);
        Fail(S_ISDIR(status.st_mode) ? "it is a folder" : "", ENOTDIR);
    }
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    m_folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        Fail("", errno);
    struct stat status = {};
    if (fstatat(m_folder, m_name.c_str(), &status, 0) == 0) {
        if (S_ISDIR(status.st_mode))
            Fail("it is a folder", 0);
        // A rename would put a plain file in place of a device or a pipe (/dev/null, a FIFO).
        if (!S_ISREG(status.st_mode))
            Fail("it is not a regular file", 0);
    } else if (errno != ENOENT) {
        Fail("", errno);
    }

#ifdef O_TMPFILE
    if (temporary == Temporary::Unnamed) {
        m_file = openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_file < 0 && !CannotMakeUnnamed(errno))
            Fail("", errno);
        // Without /proc, only a privileged process could name the file later.
        if (m_file >= 0 && access(ProcPath(m_file).c_str(), F_OK) != 0) {
            close(m_file);
            m_file = -1;
        }
        m_unnamed = m_file >= 0;
    }
#else
    static_cast<void>(temporary);
#endif
    if (m_file < 0)
        OpenHidden();
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::OpenHidden()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const std::string name = HiddenName(m_name, random);
        NameChange change(m_slot);
        // O_EXCL: fail rather than reuse a file that appeared under the same name.
        m_file = openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_file >= 0) {
            m_hidden = name;
            change.Named(m_folder, name);
            return;
        }
        error = errno;
    }
    Fail("", error);
}

void ReplacingFile::Write(std::string_view bytes)
{
    if (const int error = WriteToDescriptor(m_file, bytes); error != 0)
        Fail("", error);
    m_written += static_cast<off_t>(bytes.size());
#ifdef __linux__
    // Starts the disk on what is written so far, every few megabytes, without waiting for it:
    // the writeback then runs beside the table pass instead of all at once in Commit's fsync,
    // which took 110 ms after a 494 MB page. Failures are for that fsync to report.
    if (m_written - m_flushedTo >= kWriteBehind) {
        sync_file_range(m_file, m_flushedTo, m_written - m_flushedTo, SYNC_FILE_RANGE_WRITE);
        m_flushedTo = m_written;
    }
#endif
}

void ReplacingFile::Commit()
{
    // A page that replaces an older one keeps the older one's permissions.
    struct stat older = {};
    if (fstatat(m_folder, m_name.c_str(), &older, 0) == 0 && S_ISREG(older.st_mode))
        fchmod(m_file, older.st_mode & 07777);
    // The bytes reach the disk before the name does, so that a power cut after the rename finds
    // the new page whole, never an empty file in place of the old one.
    if (fsync(m_file) != 0)
        Fail("", errno);
    if (m_unnamed) {
        LinkIntoPlace();
    } else {
        const int file = m_file;
        m_file = -1;
        if (close(file) != 0)
            Fail("", errno);
        int error = 0;
        {
            NameChange change(m_slot);
            if (renameat(m_folder, m_hidden.c_str(), m_folder, m_name.c_str()) == 0) {
                m_hidden.clear();
                change.Unnamed();
            } else {
                error = errno;
            }
        }
        if (error != 0)
            Fail("", error);
    }
    // The rename itself reaches the disk with the folder. The new page is in place whatever this
    // says: a failure here costs at most the old page after a power cut, so it is not reported.
    fsync(m_folder);
    Discard();
}

void ReplacingFile::LinkIntoPlace()
{
#ifdef O_TMPFILE
    int error = 0;
    {
        NameChange change(m_slot);
        // Where no page is yet, the file takes the target's name in one step; otherwise it gets a
        // hidden name and is renamed over the page, which is atomic where a link is not. Only a
        // kill between those two calls, microseconds apart, could leave the hidden name.
        error = LinkUnnamed(m_file, m_folder, m_name);
        if (error == EEXIST) {
            std::random_device seed;
            std::mt19937_64 random(seed());
            std::string name;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                name = HiddenName(m_name, random);
                error = LinkUnnamed(m_file, m_folder, name);
            }
            if (error == 0 && renameat(m_folder, name.c_str(), m_folder, m_name.c_str()) != 0) {
                error = errno;
                unlinkat(m_folder, name.c_str(), 0);
            }
        }
        change.Unnamed();
    }
    if (error != 0)
        Fail("", error);
#endif
}

void ReplacingFile::Fail(const std::string &what, int error)
{
    Discard();
    std::string message = "cannot write " + TextFromPath(m_shown) + ": ";
    message += what.empty() ? SystemReason(error != 0 ? error : EIO) : what;
    throw ConversionError(ErrorKind::OutputNotWritable, message);
}

void ReplacingFile::Discard()
{
    if (m_file >= 0) {
        close(m_file);
        m_file = -1;
    }
    if (!m_hidden.empty()) {
        NameChange change(m_slot);
        unlinkat(m_folder, m_hidden.c_str(), 0);
        m_hidden.clear();
        change.Unnamed();
    }
    if (m_folder >= 0) {
        close(m_folder);
        m_folder = -1;
    }
}

void RemoveTemporaryFilesBeforeExit()
{
    g_exiting.store(true);
    for (NamedTemporary &entry : g_named) {
        int state = entry.state.load();
        for (; state == kChanging; state = entry.state.load()) {
            const timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (state == kNamed)
            unlinkat(entry.folder, entry.name, 0);
    }
}

} // namespace tesselka
