#include "engine/replacing_file.h"

#include "engine/conversion_error.h"
#include "engine/output_path.h"

#include <cctype>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace tesselka {

namespace {

// The system's reason, in the small letters of the rest of the message.
std::string Reason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Bytes of the target's name kept in the temporary file's name.
constexpr std::size_t kMaxKeptNameBytes = 200;

std::FILE *OpenNew(const std::filesystem::path &path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    // "x": fail rather than reuse a file that appeared under the same name.
    return std::fopen(path.c_str(), "wbx");
#endif
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : m_target(std::move(target))
{
    std::error_code ec;
    // A link is followed: the file it names is the one replaced, and the link stays a link.
    if (std::filesystem::is_symlink(m_target, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(m_target, ec);
        if (!ec)
            m_target = resolved;
    }
    const auto status = std::filesystem::status(m_target, ec);
    if (std::filesystem::is_directory(status))
        Fail("it is a folder", 0);
    // A rename would put a plain file in place of a device or a pipe (/dev/null, a FIFO).
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        Fail("it is not a regular file", 0);

    // A hidden name beside the target, so that the rename stays within one file system and the
    // folder listing does not show a half-written page. The name is cut, at a whole UTF-8
    // character, so that the 15 bytes added keep it within the usual 255-byte limit.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::string name = TextFromPath(m_target.filename());
    if (name.size() > kMaxKeptNameBytes) {
        std::size_t cut = kMaxKeptNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        name.resize(cut);
    }
    for (int attempt = 0; attempt < 100 && m_file == nullptr; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
        m_temporary = m_target.parent_path() / PathFromText("." + name + suffix);
        errno = 0;
        m_file = OpenNew(m_temporary);
        if (m_file == nullptr && errno != EEXIST)
            break;
    }
    if (m_file == nullptr) {
        const int error = errno;
        m_temporary.clear();
        Fail("", error);
    }
    // Callers write in large blocks of their own; a stdio buffer would only copy them once more.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::Write(std::string_view bytes)
{
    if (bytes.empty())
        return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        Fail("", errno);
}

void ReplacingFile::Commit()
{
    errno = 0;
    if (std::fflush(m_file) != 0)
        Fail("", errno);
    std::FILE *file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        Fail("", errno);

    std::error_code ec;
    // A page that replaces an older one keeps the older one's permissions.
    const auto status = std::filesystem::status(m_target, ec);
    if (!ec && std::filesystem::is_regular_file(status))
        std::filesystem::permissions(m_temporary, status.permissions(), ec);
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec)
        Fail("", ec.value());
    m_temporary.clear();
}

void ReplacingFile::Fail(const std::string &what, int error)
{
    Discard();
    std::string message = "cannot write " + TextFromPath(m_target) + ": ";
    message += what.empty() ? Reason(error != 0 ? error : EIO) : what;
    throw ConversionError(ErrorKind::OutputNotWritable, message);
}

void ReplacingFile::Discard()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
        m_temporary.clear();
    }
}

} // namespace tesselka
