#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

/// How handing a command to the system went.
enum class LaunchResult { Started, NotFound, Failed };

/// Starts `argv[0]` with the arguments `argv`, without a shell and without waiting for it to
/// finish. Tests inject one that records the argv instead of starting a browser.
using ProcessLauncher = std::function<LaunchResult(const std::vector<std::string>& argv)>;

/// The system launcher: finds `argv[0]` on PATH (NotFound when it is not there), starts it
/// detached with its standard streams on /dev/null and reaps the short-lived intermediate
/// process so no zombie stays. Failed when the program could not be started (its exec
/// failed). Waits for the exec, never for the started program. Any thread.
[[nodiscard]] LaunchResult spawn_detached(const std::vector<std::string>& argv);

/// True when `url` starts with "http://" or "https://", the scheme in any case.
[[nodiscard]] bool has_web_scheme(std::string_view url);

/// The URL in double quotes with control characters shown as escapes ("\n", "\x7F"), safe
/// to put in one log line.
[[nodiscard]] std::string quoted_url(std::string_view url);

/// Longest link open_url passes on; far below what one argument to a program may hold.
inline constexpr std::size_t kMaxUrlLength = 8192;

/// Opens an http or https link in the system browser through `xdg-open`, the URL passed as
/// one argument. Anything else (other schemes, control characters, no host, longer than
/// kMaxUrlLength) is refused with
/// the log line "WEB: refused to open <url>"; a missing xdg-open is a warning. Returns true
/// when the browser was asked to open it. Main thread, any frame phase.
bool open_url(std::string_view url, Log& log, const ProcessLauncher& launcher = spawn_detached);

}  // namespace engine
