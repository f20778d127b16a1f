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
    if (std::filesystem::is_directory(m_target, ec))
        Fail("it is a folder", 0);

    // A hidden name beside the target, so that the rename stays within one file system and the
    // folder listing does not show a half-written page.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string name = TextFromPath(m_target.filename());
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
