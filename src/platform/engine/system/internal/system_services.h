#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/system/internal/url_opener.h"

namespace engine {

class Engine;

/// How signing in to the platform's game services ended.
struct SignInResult {
    bool ok = false;
    /// Why it failed ("not available"); empty when ok.
    std::string error;
};

/// The game's ways out to the system around it: quitting, sharing, opening links and the
/// platform's game services. Shared text stays in memory unless the window sets a clipboard
/// hook; links go to the system launcher unless another one is set.
class SystemServices : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::System;
    using ClipboardHook = std::function<void(const std::string& text)>;
    using SignInCallback = std::function<void(const SignInResult& result)>;

    explicit SystemServices(Engine& engine);

    /// Asks the application to quit; the store is saved at once. Any frame phase.
    void quit();

    /// Shares a title and a link: logs "SHARE: <title> <link>" and hands "<title> <link>" to
    /// the clipboard hook. Main thread.
    void share(std::string_view title, std::string_view link);
    /// The text of the last share, empty before any.
    [[nodiscard]] const std::string& last_shared() const { return last_shared_; }
    /// Set by the window to put shared text on the system clipboard; empty to unset.
    void set_clipboard_hook(ClipboardHook hook) { clipboard_ = std::move(hook); }

    /// Opens an http or https link in the system browser (see `engine::open_url`) through
    /// this engine's launcher. Main thread.
    bool open_url(std::string_view url);
    /// Replaces the launcher (tests and headless runs record instead of starting a browser).
    void set_launcher(ProcessLauncher launcher) { launcher_ = std::move(launcher); }

    /// Whether this platform offers game services to sign in to; none unless configured.
    void configure_game_services(bool available) { game_services_available_ = available; }
    /// Starts signing in. `done` runs on the main thread in the animation phase of a later
    /// frame, never inside this call: success when game services are configured, otherwise
    /// the error "not available". `done` must not outlive what it captures; it may be empty.
    void sign_in_game_services(SignInCallback done);
    [[nodiscard]] bool is_signed_in() const { return signed_in_; }

    /// Completes the sign-ins asked for in earlier frames.
    void animate(double delta) override;

private:
    struct PendingSignIn {
        std::uint64_t frame;  // frame in which it was asked for
        SignInCallback done;
    };

    Engine& engine_;
    std::string last_shared_;
    ClipboardHook clipboard_;
    ProcessLauncher launcher_ = spawn_detached;
    bool game_services_available_ = false;
    bool signed_in_ = false;
    std::vector<PendingSignIn> pending_sign_ins_;
};

}  // namespace engine
