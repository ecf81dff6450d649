#include "platform/engine/system/internal/url_opener.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/core/internal/log.h"

namespace engine {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool is_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

/// http(s), no control characters and something where the host goes.
bool is_openable(std::string_view url) {
    if (!has_web_scheme(url)) return false;
    for (char c : url)
        if (is_control(c)) return false;
    const std::size_t host = url.find("://") + 3;
    return host < url.size() && url[host] != '/' && url[host] != '?' && url[host] != '#';
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// The program's full path as execvp would find it, or empty.
std::string find_on_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return is_executable_file(program) ? program : std::string();
    const char* env = std::getenv("PATH");
    const std::string_view path = env && *env ? env : kDefaultPath;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find(':', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view dir = path.substr(begin, end - begin);
        const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        begin = end + 1;
    }
    return {};
}

/// Runs in the grandchild after fork: only async-signal-safe calls from here on. A failed
/// exec writes its errno to `report_fd`, which a successful one closes unwritten.
[[noreturn]] void exec_detached(const char* program, char* const* args, int null_fd, int report_fd) {
    ::setsid();
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    // The browser must not inherit the game's sockets, store or log files.
    if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    ::execv(program, args);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

/// Whether the exec reported through `fd` failed; waits only until the program has started.
bool exec_failed(int fd) {
    int error = 0;
    ssize_t got = -1;
    do {
        got = ::read(fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got > 0;
}

}  // namespace

LaunchResult spawn_detached(const std::vector<std::string>& argv) {
    assert(!argv.empty() && "spawn_detached needs a program name");
    const std::string program = find_on_path(argv[0]);
    if (program.empty()) return LaunchResult::NotFound;

    // Everything the children need is prepared before fork: a forked copy of a threaded
    // process may only make async-signal-safe calls.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return LaunchResult::Failed;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(null_fd);
        return LaunchResult::Failed;
    }

    // Double fork: the intermediate exits at once and is reaped here, so the program runs on
    // as a child of init and never lingers as our zombie.
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        const pid_t child = ::fork();
        if (child == 0) exec_detached(program.c_str(), args.data(), null_fd, report[1]);
        ::_exit(child < 0 ? 1 : 0);
    }
    ::close(null_fd);
    ::close(report[1]);
    if (intermediate < 0) {
        ::close(report[0]);
        return LaunchResult::Failed;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(intermediate, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // ECHILD: someone set SIGCHLD to be ignored, so the kernel reaped it; it did fork.
    const bool forked = waited < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The grandchild holds the pipe's write end until its exec (too long an argument list,
    // say) succeeds or fails.
    const bool failed = !forked || exec_failed(report[0]);
    ::close(report[0]);
    return failed ? LaunchResult::Failed : LaunchResult::Started;
}

bool has_web_scheme(std::string_view url) {
    return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://");
}

std::string quoted_url(std::string_view url) {
    std::string out;
    out.reserve(url.size() + 2);
    out += '"';
    for (char c : url) {
        if (!is_control(c)) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        }
    }
    out += '"';
    return out;
}

bool open_url(std::string_view url, Log& log, const ProcessLauncher& launcher) {
    if (url.size() > kMaxUrlLength) {
        log.warning("WEB: refused to open " + quoted_url(url.substr(0, 64)) + "... (" + std::to_string(url.size()) +
                    " characters): links are at most " + std::to_string(kMaxUrlLength) + " characters");
        return false;
    }
    const std::string shown = quoted_url(url);
    if (!is_openable(url)) {
        log.warning("WEB: refused to open " + shown + ": only http and https links without control characters");
        return false;
    }
    switch (launcher({kOpener, std::string(url)})) {
    case LaunchResult::Started:
        log.info("WEB: opening " + shown);
        return true;
    case LaunchResult::NotFound:
        log.warning("WEB: cannot open " + shown + ": " + kOpener + " is not installed");
        return false;
    case LaunchResult::Failed:
        break;
    }
    log.warning("WEB: cannot open " + shown + ": starting " + kOpener + " failed");
    return false;
}

}  // namespace engine
