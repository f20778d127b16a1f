#include "browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace tesselka::test {

namespace {

struct Finished
{
    bool timedOut = false;
    int status = 0; // as waitpid gives it
};

// Runs `argv` with these variables added to (or replacing those of) the environment, standard
// input from /dev/null and standard output and error into `output`. The process leads a new
// process group, so that whatever it starts can be ended with it: the group is killed when the
// time is up, and also after a normal exit, for helpers that outlive the main process. The leader
// is reaped only after that kill, so its group id cannot have gone to another process meanwhile.
Finished RunInOwnGroup(const std::vector<std::string> &argv,
                       const std::vector<std::string> &environment,
                       const std::filesystem::path &output, std::chrono::seconds timeout)
{
    std::vector<std::string> variables = environment;
    for (char **v = environ; *v != nullptr; ++v) {
        const std::string variable(*v);
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string &e : environment)
            replaced = replaced || e.starts_with(name);
        if (!replaced)
            variables.push_back(variable);
    }
    std::vector<char *> envp, args;
    for (std::string &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string &a : argvCopy)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &files, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw BrowserError("cannot start " + argv[0] + ": " + std::strerror(error));

    Finished finished;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            finished.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &finished.status, 0) < 0 && errno == EINTR) { }
    return finished;
}

std::string FileText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last lines of a browser's output, for a failure message.
std::string Tail(const std::string &text, std::size_t count)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string tail;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

// Every executable of this name in PATH, in PATH's order.
std::vector<std::filesystem::path> AllInPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::vector<std::filesystem::path> found;
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            found.push_back(candidate);
    }
    return found;
}

// A file URL for an absolute path, every byte outside the unreserved set escaped.
std::string FileUrl(const std::filesystem::path &path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : std::filesystem::absolute(path).string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

// Settings of the fresh Firefox profile: one device pixel per CSS pixel and colours exactly as
// the page gives them; no first-run prompts.
constexpr const char *kFirefoxPreferences = R"(user_pref("layout.css.devPixelsPerPx", "1.0");
user_pref("gfx.color_management.mode", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
)";

// The version line that `command` --version prints, or empty when it prints none.
std::string VersionOf(std::vector<std::string> command)
{
    std::random_device seed;
    const std::filesystem::path output = std::filesystem::temp_directory_path()
        / ("tesselka-browser-version-" + std::to_string(seed()));
    std::string version;
    command.emplace_back("--version");
    try {
        RunInOwnGroup(command, {}, output, std::chrono::seconds(60));
        std::istringstream lines(FileText(output));
        for (std::string line; std::getline(lines, line);) {
            // Debian's chromium wrapper prints a shell complaint before the version line.
            if (line.find("Chromium") != std::string::npos
                || line.find("Firefox") != std::string::npos
                || line.starts_with("WebKitGTK "))
                version = line;
        }
    } catch (const BrowserError &) { }
    std::error_code ec;
    std::filesystem::remove(output, ec);
    return version;
}

} // namespace

const char *BrowserPackages(BrowserKind kind)
{
    return kind == BrowserKind::Chromium ? "chromium"
        : kind == BrowserKind::Firefox   ? "firefox-esr"
                                         : "gir1.2-webkit2-4.1, python3-gi-cairo and xvfb";
}

std::optional<Browser> FindBrowser(BrowserKind kind)
{
    if (kind == BrowserKind::WebKit) {
        // The script says its version only where it can draw: with WebKitGTK's bindings in that
        // Python and Xvfb in PATH. A Python of its own (a virtual environment, pyenv) may come
        // first in PATH without Debian's bindings, so every one is asked.
        const std::filesystem::path script = TESSELKA_WEBKIT_SCREENSHOT_SCRIPT;
        for (const std::filesystem::path &python : AllInPath("python3")) {
            std::string version = VersionOf({python.string(), script.string()});
            if (!version.empty())
                return Browser{kind, BrowserName(kind), python, std::move(version), script};
        }
        return std::nullopt;
    }
    const std::vector<std::string> names = kind == BrowserKind::Chromium
        ? std::vector<std::string>{"chromium"}
        : std::vector<std::string>{"firefox-esr", "firefox"};
    for (const std::string &name : names) {
        const std::vector<std::filesystem::path> programs = AllInPath(name);
        if (!programs.empty()) {
            return Browser{kind, BrowserName(kind), programs.front(),
                           VersionOf({programs.front().string()}), {}};
        }
    }
    return std::nullopt;
}

void TakeScreenshot(const Browser &browser, const std::filesystem::path &page, int width,
                    int height, const std::filesystem::path &png,
                    const std::filesystem::path &workFolder, std::chrono::seconds timeout)
{
    namespace fs = std::filesystem;
    // A home of its own, so that nothing is read from or left in the user's real profile.
    const fs::path home = workFolder / "home";
    fs::create_directories(home);
    const std::vector<std::string> environment = {
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "MOZ_CRASHREPORTER_DISABLE=1",
    };
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    std::vector<std::string> argv = {browser.program.string()};
    if (browser.kind == BrowserKind::Chromium) {
        const fs::path profile = workFolder / "chromium-profile";
        argv.insert(argv.end(),
                    {"--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic", "--user-data-dir=" + profile.string(),
                     "--hide-scrollbars", "--force-device-scale-factor=1",
                     "--force-color-profile=srgb", "--window-size=" + size,
                     "--screenshot=" + png.string()});
        // Chromium refuses to run as root inside its sandbox; only then is the sandbox left off.
        if (geteuid() == 0)
            argv.emplace_back("--no-sandbox");
    } else if (browser.kind == BrowserKind::WebKit) {
        // The script opens a view of this size in an offscreen window on an Xvfb of its own.
        argv.insert(argv.end(), {browser.script.string(), std::to_string(width),
                                 std::to_string(height), png.string()});
    } else {
        const fs::path profile = workFolder / "firefox-profile";
        fs::create_directories(profile);
        std::ofstream(profile / "user.js") << kFirefoxPreferences;
        argv.insert(argv.end(),
                    {"--headless", "--no-remote", "--profile", profile.string(), "--screenshot",
                     png.string(), "--window-size=" + size});
    }
    argv.push_back(FileUrl(page));

    std::error_code ec;
    fs::remove(png, ec);
    const fs::path log = workFolder / (browser.name + ".log");
    const Finished finished = RunInOwnGroup(argv, environment, log, timeout);
    std::ostringstream why;
    if (finished.timedOut)
        why << browser.name << " did not finish within " << timeout.count() << " s";
    else if (!fs::exists(png) || fs::file_size(png) == 0)
        why << browser.name << " wrote no screenshot ("
            << (WIFEXITED(finished.status) ? "exit status " : "killed by signal ")
            << (WIFEXITED(finished.status) ? WEXITSTATUS(finished.status)
                                           : WTERMSIG(finished.status))
            << ")";
    else
        return;
    why << "; its last output:\n" << Tail(FileText(log), 12);
    throw BrowserError(why.str());
}

} // namespace tesselka::test
