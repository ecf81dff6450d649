/*
 * Forwards quit, share and link requests to the engine, its log and replaceable hooks, and answers
 * sign-ins late. A sign-in request is queued with its frame number. animate() later resolves it
 * from the configured availability flag, so the callback runs there and not inside the request.
 */
#include "platform/engine/system/internal/system_services.h"

#include <exception>

#include "platform/engine/core/internal/engine.h"

namespace engine {

SystemServices::SystemServices(Engine& engine) : engine_(engine) {}

void SystemServices::quit() { engine_.quit(); }

void SystemServices::share(std::string_view title, std::string_view link) {
    last_shared_ = std::string(title) + " " + std::string(link);
    engine_.log().info("SHARE: " + last_shared_);
    if (clipboard_) clipboard_(last_shared_);
}

bool SystemServices::open_url(std::string_view url) { return engine::open_url(url, engine_.log(), launcher_); }

void SystemServices::sign_in_game_services(SignInCallback done) {
    pending_sign_ins_.push_back({engine_.time().frame_count(), std::move(done)});
}

void SystemServices::animate(double /*delta*/) {
    const std::uint64_t frame = engine_.time().frame_count();
    // Split off the due ones first: a callback may ask to sign in again.
    std::vector<PendingSignIn> due;
    std::vector<PendingSignIn> later;
    // A request made in frame 7 is not due while animate() runs in frame 7, but is from frame 8
    // on; both lists keep the order of asking.
    for (PendingSignIn& p : pending_sign_ins_) (p.frame < frame ? due : later).push_back(std::move(p));
    pending_sign_ins_ = std::move(later);
    for (PendingSignIn& p : due) {
        SignInResult result;
        result.ok = game_services_available_;
        if (!result.ok) result.error = "not available";
        // Set before the callback runs, so is_signed_in() already agrees with the result there; a
        // failed attempt also clears an earlier success.
        signed_in_ = result.ok;
        engine_.log().info(result.ok ? std::string("SERVICES: signed in to game services")
                                     : "SERVICES: game services sign-in failed: " + result.error);
        if (!p.done) continue;
        // Runs inside the frame loop, where no exception may pass.
        try {
            p.done(result);
        } catch (const std::exception& e) {
            engine_.log().exception(e, "SystemServices sign-in callback");
        }
    }
}

}  // namespace engine
