/*
 * Sets one weapon up: finds what it works with, brings its numbers into range, raises it when
 * selected and reports bad scene data. awake() gives the carrier its hooks; start() fills the
 * cached links first, because the ammo display, audio and shading steps read them.
 * InitializeWeapon() does the raise, looking links and audio sources up again and stopping early
 * when raises_silently() says so. Weapons share the bullet's arrival event, and killCamOwner
 * decides whether a disabled one keeps listening. describe() registers the members by name and
 * attaches weapon_problems() as the check on them.
 */
#include "weapons/WeaponBehavior.h"

#include <algorithm>

#include "level/LevelType.h"
#include "weapons/CamAndWeapAnims.h"
#include "weapons/bulletAction.h"

// Holds the weapon whose start() ran last, not the one in hand: selecting a weapon does not change
// it. It is cleared only when that same weapon is destroyed.
engine::Ref<WeaponBehavior> WeaponBehavior::instance;

namespace {

// Builds the references from the iterator range, one for each pointer and in the same order. The
// audio lookup depends on that order, since it picks sources by index.
template <class T>
std::vector<engine::Ref<T>> refs_of(const std::vector<T*>& found) {
    return {found.begin(), found.end()};
}


/// The level the carrier starts in is an escape level: exactly one LevelType is active then.
bool active_level_is_escape(const engine::Engine& engine) {
    // With no level object found the answer is false, so a scene without one counts as a normal
    // level.
    const LevelType* level = engine.find_object_of_type<LevelType>();
    return level && level->IsEscape;
}

// Passes null through, so cache_links() can chain lookups without testing each object. A missing
// camera or player shows up as a null component instead of a crash.
template <class T>
T* component_of(engine::GameObject* object) {
    return object ? object->get_component<T>() : nullptr;
}

}  // namespace

// ---- hooks and lifetime ----

void WeaponBehavior::awake() {
    // The carrier's level start asks the game whether the level is an escape level and tells
    // it which weapons are owned; every weapon wires the same answers.
    auto* carrier = game_object().get_component_in_parent<kit::WeaponCarrier>();
    // A weapon placed outside a carrier wires no hooks. Its haveWeapon flag then stays as the data
    // set it, as far as this hook is concerned.
    if (!carrier) return;
    // Captures the carrier and not this weapon, and the hook is stored on that same carrier, so
    // destroying a weapon leaves nothing dangling in it. The level is looked up at each call, so
    // the answer follows the level active at that moment.
    carrier->is_escape_level = [carrier] { return active_level_is_escape(carrier->engine()); };
    // Captures nothing, so it does not matter which weapon's awake() assigned the hook last. It
    // flags the weapon object handed in, with each WeaponBehavior found on it, and ignores the
    // number.
    carrier->on_weapon_owned = [](int, engine::GameObject& weapon) {
        for (WeaponBehavior* w : weapon.get_components<WeaponBehavior>()) w->haveWeapon = true;
    };
}

// Subscribes with this weapon as the key, which is what on_disable() and on_destroy() pass to take
// the callback off again.
void WeaponBehavior::on_enable() {
    bulletAction::onReached.add(this, [this] { onHitKilled(); });
}

// The offhand flag set at the end is a message to the next InitializeWeapon(), which reads it,
// clears it and shortens the raise. The grenade weapon is left out because it is the one doing the
// throw, not the one put down for it.
void WeaponBehavior::on_disable() {
    // A weapon put away while its kill-camera bullet flies still lands the withheld damage
    // and brings normal play back when the bullet arrives.
    if (killCamOwner != this) bulletAction::onReached.remove(this);
    // Deactivation stops the smoke routine before it could clear its own flag.
    barrelSmokeActive = false;
    // Put down for an offhand throw: it comes back quickly after the throw.
    if (PlayerWeaponsComponent && PlayerWeaponsComponent->offhand_throw && PlayerWeaponsComponent->grenade_weapon != &game_object())
        isOffhandThrow = true;
}

// Removes the callback without looking at killCamOwner. The callback holds a plain pointer to this
// weapon, so it must not outlive it, even when on_disable() left it in place for a flying bullet.
void WeaponBehavior::on_destroy() {
    bulletAction::onReached.remove(this);
    if (instance == this) instance = nullptr;
}

// ---- start-up ----

void WeaponBehavior::start() {
    instance = this;
    // Must stay ahead of the other cache steps: the ammo display and shading read
    // PlayerWeaponsComponent, audio reads weaponObj, and the capsule comes from
    // FPSWalkerComponent.
    cache_links();
    if (weaponMesh) {
        // Records the model's placement and scale as they stand at start-up, as the resting
        // values.
        weaponMeshInitalPos = weaponMesh->transform().local_position();
        initialWeaponMeshScale = weaponMesh->transform().local_scale();
    }
    cache_ammo_display();
    cache_audio_sources();
    cache_shading();
    capsule = FPSWalkerComponent ? FPSWalkerComponent->capsule() : nullptr;
    // With no shotOrigin the muzzle flash has its local rotation set to identity, dropping
    // whatever tilt the scene gave it.
    if (!shotOrigin && muzzleFlash) muzzleFlash->set_local_rotation(engine::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Has to precede prepare_gun_muzzle(), which switches off the renderer and light found here.
    // It also runs for melee and unarmed weapons, whose later muzzle preparation is skipped.
    cache_muzzle_parts();
    // An unarmed entry has its links by now and needs no more. Everything below, including the
    // ammunition limits and the gun angles, is left untouched for it.
    if (unarmed) return;
    if (is_melee()) {
        // A melee weapon starts with a full magazine whatever the data says.
        bulletsLeft = bulletsPerClip;
    } else {
        prepare_gun_muzzle();
        // The inner std::max matters: std::clamp needs its upper bound to be no lower than its
        // lower one, and a negative bulletsPerClip would break that. With a clip of 30, a stored
        // 45 becomes 30 and a stored -3 becomes 0.
        bulletsLeft = std::clamp(bulletsLeft, 0, std::max(bulletsPerClip, 0));
    }
    // The shotgun test comes first, so a semi-automatic shotgun gets 2.0 and not 3.5. Guns that
    // are neither get 6.5.
    muzzleFlashReduction = is_shotgun() ? 2.0f : semiAuto ? 3.5f : 6.5f;
    // Clears a single layer's bit and keeps the rest: if the layer were 1, a mask of binary 1011
    // would become 1001. It is worked out once here, so a later change to bulletMask does not
    // reach liquidMask.
    liquidMask = bulletMask & ~(1 << kLiquidExcludedLayer);
    shootStartTime = -1.0f;
    // shotSpreadAmt is a separate working value that begins at the configured shotSpread, which
    // stays as it was.
    shotSpreadAmt = shotSpread;
    // Starts at the target angles, so apply_gun_angles() below places the weapon there straight
    // away instead of leaving a gap to close.
    gunAngles = gunAnglesTarget;
    if (weaponMesh) initialRollAngle = weaponMesh->transform().local_euler_angles().z;
    apply_gun_angles();
    // Keeps the configured number before play can change silentShots.
    initialSilentShots = silentShots;
    clamp_ammunition();
    recoveryTimeAmt = PistolSprintAnim ? 0.2f : 0.4f;
}

// Follows one chain: main camera, its controller, the player object, then the player's parts. A
// break early in the chain leaves the later links null. Both start() and InitializeWeapon() call
// it, so links replaced in the meantime are picked up at the next selection.
void WeaponBehavior::cache_links() {
    myTransform = &transform();
    engine::Camera* camera = engine().service<engine::Graphics>().main_camera();
    // The camera may be absent; its transform and object are then null, and component_of() carries
    // that on to everything read from the camera.
    mainCamTransform = camera ? &camera->transform() : nullptr;
    engine::GameObject* cam = camera ? &camera->game_object() : nullptr;
    CameraControlComponent = component_of<kit::CameraController>(cam);
    CameraAnimatorComponent = component_of<engine::Animator>(cam);
    CamAndWeapAnimsComponent = component_of<CamAndWeapAnims>(cam);
    // These three come from the camera controller and not from this weapon's own parents, so
    // without a controller the player and the weapon object are unknown as well.
    playerObj = CameraControlComponent ? CameraControlComponent->player_object : nullptr;
    weaponObj = CameraControlComponent ? CameraControlComponent->weapon_object : nullptr;
    PlayerCharacterComponent = CameraControlComponent ? CameraControlComponent->third_person_character : nullptr;
    AnimatorComponent = game_object().get_component<engine::Animator>();
    WeaponAnimatorComponent = component_of<engine::Animator>(weaponMesh);
    FPSPlayerComponent = component_of<kit::PlayerController>(playerObj);
    // Returning here leaves the links below at their previous values: null on a first run, or
    // whatever an earlier call stored. Code that uses them must test each pointer and not infer it
    // from this one.
    if (!FPSPlayerComponent) return;
    FPSWalkerComponent = FPSPlayerComponent->mover;
    InputComponent = FPSPlayerComponent->input;
    IronsightsComponent = FPSPlayerComponent->zoom_aim();
    MouseLookComponent = FPSPlayerComponent->mouse_look();
    WeaponPivotComponent = FPSPlayerComponent->weapon_pivot();
    PlayerWeaponsComponent = FPSPlayerComponent->weapon_part<kit::WeaponCarrier>();
    WeaponEffectsComponent = FPSPlayerComponent->weapon_part<kit::ImpactEffects>();
}

// Finds the ammunition counters under the carrier's HUD object and, if the player's settings hide
// the display, turns their text off. It does not turn text on, so a display that should show is
// left as the scene has it.
void WeaponBehavior::cache_ammo_display() {
    ammoGuiObj = PlayerWeaponsComponent ? PlayerWeaponsComponent->ammo_hud : nullptr;
    AmmoText1 = component_of<kit::AmmoCounter>(ammoGuiObj);
    // Without a HUD object the list is emptied, so references from an earlier lookup do not
    // linger.
    AmmoText2 = ammoGuiObj ? refs_of(ammoGuiObj->get_components_in_children<kit::AmmoCounter>(true))
                           : std::vector<engine::Ref<kit::AmmoCounter>>{};
    if (!FPSPlayerComponent || FPSPlayerComponent->show_ammo_display) return;
    // Handles the main counter and the second one in the list. With fewer than two in the list
    // that slot is null, and a counter without a text component is skipped. Only the text is
    // disabled; the counter itself keeps running.
    for (kit::AmmoCounter* counter : {AmmoText1, AmmoText2.size() > 1 ? AmmoText2[1] : nullptr})
        if (auto* text = counter ? counter->game_object().get_component<engine::Text>() : nullptr)
            text->set_enabled(false);
}

// Gives the weapon object's audio sources their roles by position: 0 for firing, 1 for other
// sounds, 2 as the second automatic-fire source. Reordering those components in the scene swaps
// the roles.
void WeaponBehavior::cache_audio_sources() {
    aSources = weaponObj ? refs_of(weaponObj->get_components<engine::AudioSource>())
                         : std::vector<engine::Ref<engine::AudioSource>>{};
    // A position past the end gives null. With two sources, firing and other sounds work and
    // autoFireAsource2 stays null, which InitializeWeapon() tests before use.
    auto source = [this](std::size_t i) { return i < aSources.size() ? aSources[i] : nullptr; };
    otherfx = source(1);
    firefx = source(0);
    // The source sits on the object named by the camera controller, not on this weapon, so its
    // clip may belong to another weapon by the time this one is selected. That is why selection
    // runs this function again.
    if (firefx) firefx->clip = fireSnd;
    // The same source as firefx, so a change of clip or volume through one of the two names is
    // heard through the other.
    autoFireAsource1 = source(0);
    autoFireAsource2 = source(2);
}

// Takes the shade colour and sun light from the carrier and collects the materials to tint. The
// carrier's values are copied once, at start-up, so a later change on the carrier does not arrive
// through here.
void WeaponBehavior::cache_shading() {
    if (PlayerWeaponsComponent) {
        shadeColor = PlayerWeaponsComponent->shade_color;
        sunLightObj = PlayerWeaponsComponent->sun_light;
    }
    meshRenderers = weaponMesh ? refs_of(weaponMesh->get_components_in_children<engine::MeshRenderer>(true))
                               : std::vector<engine::Ref<engine::MeshRenderer>>{};
    // Rebuilt from empty so that entries do not pile up. The excluded renderer and renderers
    // without a material add nothing, so this list can be shorter than meshRenderers; do not pair
    // the two by index.
    materialList.clear();
    // The renderer's own copy: tinting the shared asset would shade every weapon alike.
    for (engine::MeshRenderer* renderer : meshRenderers)
        if (renderer != ignoreMeshShading)
            if (auto material = renderer->instance_material()) materialList.push_back(std::move(material));
}

void WeaponBehavior::cache_muzzle_parts() {
    if (muzzleFlash) {
        // The sniper muzzle takes the place of the normal one when it is set, but it is looked at
        // only if muzzleFlash is set too. The light is found under the same condition.
        engine::Transform* flash = muzzleForSniper ? muzzleForSniper : muzzleFlash;
        FPmuzzleRenderer = flash->game_object().get_component<engine::MeshRenderer>();
        muzzleLightComponent = component_of<engine::Light>(muzzleLightObj);
    }
    // Smoke does not depend on the flash, so a weapon with smoke and no muzzleFlash still gets its
    // smoke renderer.
    if (muzzleSmokeParticles)
        muzzleSmokeComponent = muzzleSmokeParticles->game_object().get_component<engine::MeshRenderer>();
}

// Puts the flash and its light out before the first shot. A gun without muzzleFlash returns at
// once, before TPmuzzleRenderer is reached.
void WeaponBehavior::prepare_gun_muzzle() {
    if (!muzzleFlash) return;
    if (FPmuzzleRenderer) {
        FPmuzzleRenderer->set_enabled(false);
        // Reads the flash's own tint into muzzleFlashColor. The present value is passed as the
        // default, so the colour from the data stands in when the material has no such property.
        if (auto material = FPmuzzleRenderer->instance_material())
            muzzleFlashColor = material->get_color("_TintColor", muzzleFlashColor);
    }
    if (TPmuzzleRenderer) TPmuzzleRenderer->set_enabled(false);
    if (muzzleLightComponent) muzzleLightComponent->set_enabled(false);
}

// Brings the reserve and the reload amount into range: with a maxAmmo of 90, an ammo of 120
// becomes 90. A negative limit is treated as 0, which makes the value 0 and keeps the bounds valid
// for std::clamp.
void WeaponBehavior::clamp_ammunition() {
    ammo = std::clamp(ammo, 0, std::max(maxAmmo, 0));
    bulletsToReload = std::clamp(bulletsToReload, 0, std::max(bulletsPerClip, 0));
}

// The one place in these steps that writes gunAngles to the transform. Change gunAngles first and
// then call this, as start() and InitializeWeapon() do.
void WeaponBehavior::apply_gun_angles() { transform().set_local_euler_angles(gunAngles); }

// ---- selection ----

void WeaponBehavior::InitializeWeapon() {
    // Links and audio are looked up again instead of relying on start(), since the audio sources
    // are not this weapon's own and the player's parts may have changed since the last selection.
    cache_links();
    cache_audio_sources();
    if (firefx) {
        // Written at each selection because these settings live on the source, where another
        // weapon's values would otherwise carry over.
        firefx->spatial_blend = 0.0f;
        firefx->stereo_pan = 0.0f;
        firefx->velocity_update_mode = engine::VelocityUpdateMode::Auto;
    }
    // cache_audio_sources() sets the clip on source 0 alone, so the second automatic-fire source
    // needs this weapon's sound here. Without it, it would keep the previous clip.
    if (autoFireAsource2) autoFireAsource2->clip = fireSnd;
    // The shortest firing pause follows the weapon's own seconds between shots, so it is renewed
    // whenever the weapon is selected.
    firingPauseMinimumTime = fireRate;
    connect_player_hooks();
    CancelWeaponPull(false);
    // Read again because cache_links() has just refreshed the walker it comes from.
    capsule = FPSWalkerComponent ? FPSWalkerComponent->capsule() : nullptr;
    muzzActive = true;
    // Only an empty thrown weapon hides; the one before it may have left the flag set.
    if (FPSWalkerComponent) FPSWalkerComponent->hide_weapon = !unarmed && !doReload && !nonReloadWeapon && ammo <= 0;
    // Brings the lamp parts in line with the remembered lightOn, so a lamp left on is on again
    // when the weapon returns. Each part is optional, and a weapon with useLight off leaves them
    // alone.
    if (useLight) {
        if (lightConeMesh) lightConeMesh->set_enabled(lightOn);
        if (spot) spot->set_enabled(lightOn);
        if (point) point->set_enabled(lightOn);
    }
    // The steps above apply to any selection; those below belong to a visible raise. Returning
    // here leaves startTime and readyTimeAmt as they were, and a pending isOffhandThrow stays set
    // for a later raise.
    if (raises_silently()) return;
    // A reload under way when the weapon was last put down must not go on into this raise. The
    // camera's flag is cleared by hand because a stopped routine no longer gets to do it.
    stop_routine("Reload");
    if (CameraControlComponent) CameraControlComponent->reloading = false;
    // Marks the moment the raise began; readyTimeAmt, set below, is the length that goes with it.
    startTime = static_cast<float>(engine().time().time());
    gunAngles = gunAnglesTarget;
    apply_gun_angles();
    // The flag is good for one raise, so it is cleared before use. With a readyTime of 0.6 and a
    // factor of 0.5 the weapon would be ready after 0.3 seconds. The return also skips the ready
    // sound and the Ready animation.
    if (isOffhandThrow) {
        isOffhandThrow = false;
        readyTimeAmt = readyTime * offhandThrowReadyMod;
        return;
    }
    readyTimeAmt = readyTime;
    if (otherfx && readySnd) otherfx->play_one_shot(readySnd, 1.0f);
    // The animation is held back while an offhand throw is in progress, although the sound above
    // is not. With no carrier there can be no throw, so the trigger is set.
    if (WeaponAnimatorComponent && !(PlayerWeaponsComponent && PlayerWeaponsComponent->offhand_throw))
        WeaponAnimatorComponent->set_trigger("Ready");
}

// Decides whether selecting the weapon skips the raise. One true reason is enough, so a full raise
// needs an armed weapon that is not empty, a level past its quiet start and a carrier in the
// middle of a switch.
bool WeaponBehavior::raises_silently() const {
    // Meant for weapons whose ammo is all they have, such as throwables: ammo 0 with doReload off
    // counts as empty. A gun that reloads does not, since its magazine may still hold rounds, and
    // neither does a weapon with a swing delay above 0.
    const bool empty_without_magazine = ammo <= 0 && !doReload && !(meleeSwingDelay > 0.0f);
    const bool level_just_loaded = engine().time().time_since_scene_load() <= kQuietStartSeconds;
    // Without a carrier this is false, which makes the raise silent.
    const bool switching = PlayerWeaponsComponent && PlayerWeaponsComponent->switching();
    return unarmed || empty_without_magazine || level_just_loaded || !switching;
}

// ---- data ----

namespace {

using Problems = std::vector<engine::FieldProblem>;

// Adds one entry for each negative count and carries on, so several mistakes show up in one pass.
// Zero is accepted for these five. Values above their limits are not reported here, because
// start() clamps them.
void check_counts(const WeaponBehavior& w, Problems& out) {
    for (const auto& [name, value] : {std::pair{"bulletsPerClip", w.bulletsPerClip}, std::pair{"ammo", w.ammo},
                                      std::pair{"maxAmmo", w.maxAmmo}, std::pair{"bulletsLeft", w.bulletsLeft},
                                      std::pair{"bulletsToReload", w.bulletsToReload}})
        if (value < 0) out.push_back({name, "must not be negative, is " + std::to_string(value)});
    // Zero is not accepted here, unlike the counts above: a shot with no rays would hit nothing.
    if (w.projectileCount < 1)
        out.push_back({"projectileCount", "a shot needs at least one ray, is " + std::to_string(w.projectileCount)});
}

void check_timing(const WeaponBehavior& w, Problems& out) {
    // Written as "not above 0" so that NaN is reported too; a test for <= 0 would let it through.
    // An unarmed entry does not fire and is exempt.
    if (!w.unarmed && !(w.fireRate > 0.0f))
        out.push_back({"fireRate", "seconds between shots must be above 0, is " + std::to_string(w.fireRate)});
    // The same negated form, so NaN fails as well. Both ends are valid: 0 and 1 pass, 1.2 is
    // reported.
    if (!(w.shotSpread >= 0.0f && w.shotSpread <= 1.0f))
        out.push_back({"shotSpread", "must be within 0..1, is " + std::to_string(w.shotSpread)});
    if (w.reloadTime < 0.0f) out.push_back({"reloadTime", "must not be negative"});
    if (w.readyTime < 0.0f) out.push_back({"readyTime", "must not be negative"});
}

// What must be present depends on the kind of weapon: nothing when unarmed, the swing when melee,
// the shot for any gun, and more for guns that reload. The early returns keep a knife from being
// asked for reload sounds.
void check_sounds(const WeaponBehavior& w, Problems& out) {
    if (w.unarmed) return;
    // Records a missing clip under its field name together with the reason, and lets the remaining
    // checks go on.
    auto need = [&](const char* name, const std::shared_ptr<engine::AudioClip>& clip, const char* why) {
        if (!clip) out.push_back({name, std::string("missing sound: ") + why});
    };
    if (w.is_melee()) {
        need("meleeSnd", w.meleeSnd, "a melee weapon swings with it");
        return;
    }
    need("fireSnd", w.fireSnd, "a gun fires with it");
    if (!w.doReload) return;
    need("reloadSnd", w.reloadSnd, "a gun that reloads plays it");
    need("noammoSnd", w.noammoSnd, "an empty gun clicks with it");
    // Loading less than a full clip at a time means a shell-by-shell reload: 1 of 8 asks for the
    // closing sound, 8 of 8 does not.
    if (w.bulletsToReload < w.bulletsPerClip)
        need("reloadLastSnd", w.reloadLastSnd, "a shell-by-shell reload ends with it");
}

// The model is required even for an unarmed entry, as this test has no exemption. The kill-camera
// parts are asked for only when the weapon has a kill camera.
void check_links(const WeaponBehavior& w, Problems& out) {
    if (!w.weaponMesh) out.push_back({"weaponMesh", "every weapon needs its model"});
    if (!w.has_kill_camera()) return;
    // Each reference is reduced to a bool first, because the four have different types and could
    // not share one list otherwise.
    for (const auto& [name, set] : {std::pair{"bulletPref", w.bulletPref != nullptr},
                                    std::pair{"bulletStartPos", w.bulletStartPos != nullptr},
                                    std::pair{"CameraObj", w.CameraObj != nullptr},
                                    std::pair{"camParent", w.camParent != nullptr}})
        if (!set) out.push_back({name, "a weapon with a kill-camera target needs it"});
}

// Gathers the problems of all four checks into one list, which is empty when nothing is wrong. It
// changes nothing on the weapon; the clamping is done in start().
Problems weapon_problems(const WeaponBehavior& w) {
    Problems out;
    check_counts(w, out);
    check_timing(w, out);
    check_sounds(w, out);
    check_links(w, out);
    return out;
}

}  // namespace

// Ties each member to the name that data uses for it. The strings are part of the data format, so
// renaming a C++ member should leave its string alone. Settings and run-time state are registered
// side by side, and many of the latter are overwritten in start() or InitializeWeapon(), whatever
// the data held.
void WeaponBehavior::describe(engine::TypeBuilder<WeaponBehavior>& type) {
    type.base<engine::Behaviour>().static_field("instance", &WeaponBehavior::instance);
    // One value for all weapons. While it names this weapon, on_disable() leaves the arrival
    // callback in place.
    type.static_field("killCamOwner", &WeaponBehavior::killCamOwner);
    type.field("weaponMesh", &WeaponBehavior::weaponMesh);
    type.field("muzzleFlash", &WeaponBehavior::muzzleFlash);
    type.field("muzzleForSniper", &WeaponBehavior::muzzleForSniper);
    type.field("shotOrigin", &WeaponBehavior::shotOrigin);
    type.field("muzzleLightObj", &WeaponBehavior::muzzleLightObj);
    type.field("TPmuzzleRenderer", &WeaponBehavior::TPmuzzleRenderer);
    type.field("muzzleSmokeParticles", &WeaponBehavior::muzzleSmokeParticles);
    type.field("barrelSmokeParticles", &WeaponBehavior::barrelSmokeParticles);
    type.field("thirdPersonSmokePos", &WeaponBehavior::thirdPersonSmokePos);
    type.field("shellEjectPosition", &WeaponBehavior::shellEjectPosition);
    type.field("shellEjectPositionZoom", &WeaponBehavior::shellEjectPositionZoom);
    type.field("shellEjectPositionTP", &WeaponBehavior::shellEjectPositionTP);
    type.field("PlayerModelAnim", &WeaponBehavior::PlayerModelAnim);
    type.field("tpPistolAnim", &WeaponBehavior::tpPistolAnim);
    type.field("tpShotgunAnim", &WeaponBehavior::tpShotgunAnim);
    type.field("tpBowAnim", &WeaponBehavior::tpBowAnim);
    type.field("lightBaseObj", &WeaponBehavior::lightBaseObj);
    type.field("lightConeMesh", &WeaponBehavior::lightConeMesh);
    type.field("spot", &WeaponBehavior::spot);
    type.field("point", &WeaponBehavior::point);
    // The renderer left out when cache_shading() collects materials to tint.
    type.field("ignoreMeshShading", &WeaponBehavior::ignoreMeshShading);
    // This and the next three are the references check_links() demands of a weapon with a kill
    // camera.
    type.field("CameraObj", &WeaponBehavior::CameraObj);
    type.field("camParent", &WeaponBehavior::camParent);
    type.field("bulletPref", &WeaponBehavior::bulletPref);
    type.field("bulletStartPos", &WeaponBehavior::bulletStartPos);
    type.field("target", &WeaponBehavior::target);
    // From here to PlayerCharacterComponent the members are links that cache_links() looks up, so
    // values given in data for them are normally replaced at start-up.
    type.field("myTransform", &WeaponBehavior::myTransform);
    type.field("mainCamTransform", &WeaponBehavior::mainCamTransform);
    type.field("playerObj", &WeaponBehavior::playerObj);
    type.field("weaponObj", &WeaponBehavior::weaponObj);
    type.field("AnimatorComponent", &WeaponBehavior::AnimatorComponent);
    type.field("WeaponAnimatorComponent", &WeaponBehavior::WeaponAnimatorComponent);
    type.field("CameraAnimatorComponent", &WeaponBehavior::CameraAnimatorComponent);
    type.field("FPSPlayerComponent", &WeaponBehavior::FPSPlayerComponent);
    type.field("FPSWalkerComponent", &WeaponBehavior::FPSWalkerComponent);
    type.field("IronsightsComponent", &WeaponBehavior::IronsightsComponent);
    type.field("PlayerWeaponsComponent", &WeaponBehavior::PlayerWeaponsComponent);
    type.field("InputComponent", &WeaponBehavior::InputComponent);
    type.field("MouseLookComponent", &WeaponBehavior::MouseLookComponent);
    type.field("WeaponEffectsComponent", &WeaponBehavior::WeaponEffectsComponent);
    type.field("CameraControlComponent", &WeaponBehavior::CameraControlComponent);
    type.field("WeaponPivotComponent", &WeaponBehavior::WeaponPivotComponent);
    type.field("CamAndWeapAnimsComponent", &WeaponBehavior::CamAndWeapAnimsComponent);
    type.field("PlayerCharacterComponent", &WeaponBehavior::PlayerCharacterComponent);
    // The three display members are filled in start() and, unlike the audio sources below, are not
    // looked up again on selection.
    type.field("ammoGuiObj", &WeaponBehavior::ammoGuiObj);
    type.field("AmmoText1", &WeaponBehavior::AmmoText1);
    type.field("AmmoText2", &WeaponBehavior::AmmoText2);
    type.field("aSources", &WeaponBehavior::aSources);
    type.field("firefx", &WeaponBehavior::firefx);
    type.field("otherfx", &WeaponBehavior::otherfx);
    type.field("autoFireAsource1", &WeaponBehavior::autoFireAsource1);
    type.field("autoFireAsource2", &WeaponBehavior::autoFireAsource2);
    type.field("capsule", &WeaponBehavior::capsule);
    type.field("meshRenderers", &WeaponBehavior::meshRenderers);
    type.field("tempWeapMaterials", &WeaponBehavior::tempWeapMaterials);
    type.field("materialList", &WeaponBehavior::materialList);
    type.field("sunLightObj", &WeaponBehavior::sunLightObj);
    type.field("weaponNumber", &WeaponBehavior::weaponNumber);
    // Rounds in reserve, apart from bulletsLeft in the magazine. start() keeps it within
    // 0..maxAmmo for an armed weapon.
    type.field("ammo", &WeaponBehavior::ammo);
    type.field("bulletsLeft", &WeaponBehavior::bulletsLeft);
    type.field("bulletsPerClip", &WeaponBehavior::bulletsPerClip);
    type.field("bulletsToReload", &WeaponBehavior::bulletsToReload);
    type.field("maxAmmo", &WeaponBehavior::maxAmmo);
    type.field("damage", &WeaponBehavior::damage);
    type.field("damageAmt", &WeaponBehavior::damageAmt);
    type.field("force", &WeaponBehavior::force);
    type.field("range", &WeaponBehavior::range);
    type.field("rangeAmt", &WeaponBehavior::rangeAmt);
    type.field("fireRate", &WeaponBehavior::fireRate);
    type.field("projectileCount", &WeaponBehavior::projectileCount);
    type.field("hitCount", &WeaponBehavior::hitCount);
    type.field("addsToTotalWeaps", &WeaponBehavior::addsToTotalWeaps);
    type.field("cycleSelect", &WeaponBehavior::cycleSelect);
    type.field("droppable", &WeaponBehavior::droppable);
    // Can be set in data, and is switched on by the carrier hook from awake(); nothing in these
    // set-up steps switches it off.
    type.field("haveWeapon", &WeaponBehavior::haveWeapon);
    type.field("doReload", &WeaponBehavior::doReload);
    type.field("nonReloadWeapon", &WeaponBehavior::nonReloadWeapon);
    // Ends start() early and lifts the fire-rate and sound checks. The model, the counts and the
    // spread are still checked.
    type.field("unarmed", &WeaponBehavior::unarmed);
    type.field("silentShots", &WeaponBehavior::silentShots);
    type.field("initialSilentShots", &WeaponBehavior::initialSilentShots);
    type.field("headShotReqBool", &WeaponBehavior::headShotReqBool);
    // Also picks the recovery time in start(): 0.2 when set, 0.4 otherwise.
    type.field("PistolSprintAnim", &WeaponBehavior::PistolSprintAnim);
    type.field("semiAuto", &WeaponBehavior::semiAuto);
    type.field("semiState", &WeaponBehavior::semiState);
    type.field("burstFire", &WeaponBehavior::burstFire);
    type.field("burstShots", &WeaponBehavior::burstShots);
    type.field("burstState", &WeaponBehavior::burstState);
    type.field("burstHold", &WeaponBehavior::burstHold);
    type.field("burstShotsFired", &WeaponBehavior::burstShotsFired);
    type.field("fireModeSelectable", &WeaponBehavior::fireModeSelectable);
    type.field("burstAndAuto", &WeaponBehavior::burstAndAuto);
    type.field("fireModeState", &WeaponBehavior::fireModeState);
    type.field("fireableUnderwater", &WeaponBehavior::fireableUnderwater);
    type.field("waterFireState", &WeaponBehavior::waterFireState);
    type.field("cantFireState", &WeaponBehavior::cantFireState);
    type.field("useWeaponKick", &WeaponBehavior::useWeaponKick);
    type.field("readyTime", &WeaponBehavior::readyTime);
    // Result of the last full raise: readyTime itself, or readyTime times offhandThrowReadyMod
    // after an offhand throw. Tune those two instead, as this one is overwritten.
    type.field("readyTimeAmt", &WeaponBehavior::readyTimeAmt);
    type.field("offhandThrowReadyMod", &WeaponBehavior::offhandThrowReadyMod);
    type.field("recoveryTimeAmt", &WeaponBehavior::recoveryTimeAmt);
    type.field("recoveryTime", &WeaponBehavior::recoveryTime);
    type.field("startTime", &WeaponBehavior::startTime);
    type.field("shootStartTime", &WeaponBehavior::shootStartTime);
    type.field("nextFireTime", &WeaponBehavior::nextFireTime);
    type.field("lastFireTime", &WeaponBehavior::lastFireTime);
    type.field("time", &WeaponBehavior::time);
    type.field("schedulingTime", &WeaponBehavior::schedulingTime);
    type.field("firingPauseMinimumTime", &WeaponBehavior::firingPauseMinimumTime);
    type.field("oldTime", &WeaponBehavior::oldTime);
    type.field("oldTimeChecked", &WeaponBehavior::oldTimeChecked);
    type.field("audioDisabled", &WeaponBehavior::audioDisabled);
    type.field("curAutofireAsource", &WeaponBehavior::curAutofireAsource);
    type.field("firePitch", &WeaponBehavior::firePitch);
    type.field("fireVol", &WeaponBehavior::fireVol);
    type.field("canShoot", &WeaponBehavior::canShoot);
    type.field("shooting", &WeaponBehavior::shooting);
    type.field("disableFiring", &WeaponBehavior::disableFiring);
    type.field("bulletsJustFired", &WeaponBehavior::bulletsJustFired);
    type.field("reloadTime", &WeaponBehavior::reloadTime);
    type.field("reloadLastTime", &WeaponBehavior::reloadLastTime);
    type.field("reloadStartTime", &WeaponBehavior::reloadStartTime);
    type.field("reloadEndTime", &WeaponBehavior::reloadEndTime);
    type.field("reloadLastStartTime", &WeaponBehavior::reloadLastStartTime);
    type.field("lastReload", &WeaponBehavior::lastReload);
    type.field("bulletsNeeded", &WeaponBehavior::bulletsNeeded);
    type.field("bulletsReloaded", &WeaponBehavior::bulletsReloaded);
    type.field("sprintReloadState", &WeaponBehavior::sprintReloadState);
    // A value above 0 also keeps a weapon without ammo from being raised silently as empty.
    type.field("meleeSwingDelay", &WeaponBehavior::meleeSwingDelay);
    type.field("tpMeleeSwingDelay", &WeaponBehavior::tpMeleeSwingDelay);
    type.field("swingSide", &WeaponBehavior::swingSide);
    type.field("offhandMeleeAttack", &WeaponBehavior::offhandMeleeAttack);
    type.field("offhandMeleeDelay", &WeaponBehavior::offhandMeleeDelay);
    type.field("offhandMeleeRange", &WeaponBehavior::offhandMeleeRange);
    type.field("offhandMeleeDamage", &WeaponBehavior::offhandMeleeDamage);
    type.field("meleeAttackTime", &WeaponBehavior::meleeAttackTime);
    type.field("allowDownwardMelee", &WeaponBehavior::allowDownwardMelee);
    type.field("meleeIfNoAmmo", &WeaponBehavior::meleeIfNoAmmo);
    type.field("lastMeleeTime", &WeaponBehavior::lastMeleeTime);
    type.field("meleeBlendState", &WeaponBehavior::meleeBlendState);
    type.field("meleeActive", &WeaponBehavior::meleeActive);
    type.field("fireOnRelease", &WeaponBehavior::fireOnRelease);
    type.field("fireOnReleaseState", &WeaponBehavior::fireOnReleaseState);
    type.field("doReleaseFire", &WeaponBehavior::doReleaseFire);
    type.field("pullAnimState", &WeaponBehavior::pullAnimState);
    type.field("releaseAnimState", &WeaponBehavior::releaseAnimState);
    type.field("pullTime", &WeaponBehavior::pullTime);
    type.field("releaseTime", &WeaponBehavior::releaseTime);
    type.field("pullTimer", &WeaponBehavior::pullTimer);
    type.field("releaseTimer", &WeaponBehavior::releaseTimer);
    type.field("maxHoldTime", &WeaponBehavior::maxHoldTime);
    type.field("fireHoldTimer", &WeaponBehavior::fireHoldTimer);
    type.field("fireHoldMult", &WeaponBehavior::fireHoldMult);
    type.field("doCamPullAnim1", &WeaponBehavior::doCamPullAnim1);
    type.field("doCamPullAnim2", &WeaponBehavior::doCamPullAnim2);
    type.field("doCamReleaseAnim1", &WeaponBehavior::doCamReleaseAnim1);
    type.field("doCamReleaseAnim2", &WeaponBehavior::doCamReleaseAnim2);
    type.field("CamPullAnim1speed", &WeaponBehavior::CamPullAnim1speed);
    type.field("CamPullAnim2speed", &WeaponBehavior::CamPullAnim2speed);
    type.field("CamReleaseAnim1speed", &WeaponBehavior::CamReleaseAnim1speed);
    type.field("CamReleaseAnim2speed", &WeaponBehavior::CamReleaseAnim2speed);
    // Set by on_disable() and cleared by the next full raise, so it normally lives from one
    // put-down to the following selection.
    type.field("isOffhandThrow", &WeaponBehavior::isOffhandThrow);
    type.field("projectilePoolIndex", &WeaponBehavior::projectilePoolIndex);
    type.field("projSpawnForward", &WeaponBehavior::projSpawnForward);
    type.field("projectileForce", &WeaponBehavior::projectileForce);
    type.field("pullProjectileForce", &WeaponBehavior::pullProjectileForce);
    type.field("minimumProjForce", &WeaponBehavior::minimumProjForce);
    type.field("projectileForceAmt", &WeaponBehavior::projectileForceAmt);
    type.field("projRotUp", &WeaponBehavior::projRotUp);
    type.field("projRotSide", &WeaponBehavior::projRotSide);
    type.field("fuseTime", &WeaponBehavior::fuseTime);
    type.field("projectile", &WeaponBehavior::projectile);
    type.field("projBody", &WeaponBehavior::projBody);
    type.field("shotSpread", &WeaponBehavior::shotSpread);
    type.field("shotSpreadAmt", &WeaponBehavior::shotSpreadAmt);
    type.field("kickUp", &WeaponBehavior::kickUp);
    type.field("kickSide", &WeaponBehavior::kickSide);
    type.field("kickRoll", &WeaponBehavior::kickRoll);
    type.field("kickUpAmt", &WeaponBehavior::kickUpAmt);
    type.field("kickSideAmt", &WeaponBehavior::kickSideAmt);
    type.field("kickRollAmt", &WeaponBehavior::kickRollAmt);
    type.field("kickRotation", &WeaponBehavior::kickRotation);
    type.field("randZkick", &WeaponBehavior::randZkick);
    type.field("kickBackAmtUnzoom", &WeaponBehavior::kickBackAmtUnzoom);
    type.field("kickBackAmtZoom", &WeaponBehavior::kickBackAmtZoom);
    type.field("useViewClimb", &WeaponBehavior::useViewClimb);
    type.field("viewClimbUp", &WeaponBehavior::viewClimbUp);
    type.field("viewClimbSide", &WeaponBehavior::viewClimbSide);
    type.field("viewClimbRight", &WeaponBehavior::viewClimbRight);
    type.field("useRecoilIncrease", &WeaponBehavior::useRecoilIncrease);
    type.field("shotsBeforeRecoil", &WeaponBehavior::shotsBeforeRecoil);
    type.field("viewKickIncrease", &WeaponBehavior::viewKickIncrease);
    type.field("aimDirRecoilIncrease", &WeaponBehavior::aimDirRecoilIncrease);
    type.field("horizontal", &WeaponBehavior::horizontal);
    type.field("vertical", &WeaponBehavior::vertical);
    type.field("weaponRay", &WeaponBehavior::weaponRay);
    type.field("weaponLookDirection", &WeaponBehavior::weaponLookDirection);
    type.field("direction", &WeaponBehavior::direction);
    type.field("lookDirection", &WeaponBehavior::lookDirection);
    type.field("directionArg", &WeaponBehavior::directionArg);
    type.field("hitColGameObject", &WeaponBehavior::hitColGameObject);
    type.field("bult", &WeaponBehavior::bult);
    type.field("bulletMask", &WeaponBehavior::bulletMask);
    // Derived from bulletMask in start(), so a value given in data does not last on an armed
    // weapon.
    type.field("liquidMask", &WeaponBehavior::liquidMask);
    // Chosen in start() by weapon kind, which replaces any value from data on an armed weapon.
    type.field("muzzleFlashReduction", &WeaponBehavior::muzzleFlashReduction);
    type.field("muzzleFlashColor", &WeaponBehavior::muzzleFlashColor);
    type.field("muzzleLightDelay", &WeaponBehavior::muzzleLightDelay);
    type.field("muzzleLightReduction", &WeaponBehavior::muzzleLightReduction);
    type.field("FPmuzzleRenderer", &WeaponBehavior::FPmuzzleRenderer);
    type.field("muzzleRendererComponent", &WeaponBehavior::muzzleRendererComponent);
    type.field("muzzleLightComponent", &WeaponBehavior::muzzleLightComponent);
    type.field("muzzleSmokeComponent", &WeaponBehavior::muzzleSmokeComponent);
    type.field("muzzActive", &WeaponBehavior::muzzActive);
    type.field("useBarrelSmoke", &WeaponBehavior::useBarrelSmoke);
    type.field("barrelSmokeShots", &WeaponBehavior::barrelSmokeShots);
    type.field("smokeForward", &WeaponBehavior::smokeForward);
    type.field("barrelSmokeOffset", &WeaponBehavior::barrelSmokeOffset);
    type.field("barrelSmokeDuration", &WeaponBehavior::barrelSmokeDuration);
    // Cleared in on_disable(), because the routine that would clear it is stopped by then.
    type.field("barrelSmokeActive", &WeaponBehavior::barrelSmokeActive);
    type.field("useMuzzleSmoke", &WeaponBehavior::useMuzzleSmoke);
    type.field("muzzleSmokeOffset", &WeaponBehavior::muzzleSmokeOffset);
    type.field("muzzleSmokeColor", &WeaponBehavior::muzzleSmokeColor);
    type.field("muzzleSmokeAlpha", &WeaponBehavior::muzzleSmokeAlpha);
    type.field("useTracers", &WeaponBehavior::useTracers);
    type.field("tracerOffset", &WeaponBehavior::tracerOffset);
    type.field("tracerDist", &WeaponBehavior::tracerDist);
    type.field("tracerSwimDist", &WeaponBehavior::tracerSwimDist);
    type.field("tracerDistTp", &WeaponBehavior::tracerDistTp);
    type.field("spawnShell", &WeaponBehavior::spawnShell);
    type.field("shellRBPoolIndex", &WeaponBehavior::shellRBPoolIndex);
    type.field("shell", &WeaponBehavior::shell);
    type.field("shellEjectDirection", &WeaponBehavior::shellEjectDirection);
    type.field("shellEjectPos", &WeaponBehavior::shellEjectPos);
    type.field("shellScale", &WeaponBehavior::shellScale);
    type.field("shellEjectDelay", &WeaponBehavior::shellEjectDelay);
    type.field("shellForce", &WeaponBehavior::shellForce);
    type.field("shellUp", &WeaponBehavior::shellUp);
    type.field("shellSide", &WeaponBehavior::shellSide);
    type.field("shellForward", &WeaponBehavior::shellForward);
    type.field("shellRotateUp", &WeaponBehavior::shellRotateUp);
    type.field("shellRotateSide", &WeaponBehavior::shellRotateSide);
    type.field("shellDuration", &WeaponBehavior::shellDuration);
    // Which of these sounds must be present is decided in check_sounds(); readySnd and pullSnd are
    // not asked for there.
    type.field("fireSnd", &WeaponBehavior::fireSnd);
    type.field("meleeSnd", &WeaponBehavior::meleeSnd);
    type.field("reloadSnd", &WeaponBehavior::reloadSnd);
    type.field("reloadLastSnd", &WeaponBehavior::reloadLastSnd);
    type.field("noammoSnd", &WeaponBehavior::noammoSnd);
    type.field("readySnd", &WeaponBehavior::readySnd);
    type.field("pullSnd", &WeaponBehavior::pullSnd);
    type.field("useLight", &WeaponBehavior::useLight);
    type.field("lightOn", &WeaponBehavior::lightOn);
    type.field("flipLightFacing", &WeaponBehavior::flipLightFacing);
    type.field("useZoomSwitch", &WeaponBehavior::useZoomSwitch);
    type.field("pointRange2Cam", &WeaponBehavior::pointRange2Cam);
    type.field("pointRange1Cam", &WeaponBehavior::pointRange1Cam);
    type.field("shadeWeapon", &WeaponBehavior::shadeWeapon);
    type.field("manualShadingMode", &WeaponBehavior::manualShadingMode);
    type.field("shaded", &WeaponBehavior::shaded);
    type.field("updateInterval", &WeaponBehavior::updateInterval);
    type.field("lastUpdate", &WeaponBehavior::lastUpdate);
    // Copied from the carrier at start-up when there is one, so the value from data counts only
    // for a weapon without a carrier.
    type.field("shadeColor", &WeaponBehavior::shadeColor);
    type.field("smoothedColor", &WeaponBehavior::smoothedColor);
    type.field("canZoom", &WeaponBehavior::canZoom);
    type.field("zoomIsBlock", &WeaponBehavior::zoomIsBlock);
    type.field("hitCancelsBlock", &WeaponBehavior::hitCancelsBlock);
    type.field("slomoBackstab", &WeaponBehavior::slomoBackstab);
    type.field("blockDefenseAmt", &WeaponBehavior::blockDefenseAmt);
    type.field("blockCoverage", &WeaponBehavior::blockCoverage);
    type.field("zoomFOV", &WeaponBehavior::zoomFOV);
    type.field("zoomFOVDz", &WeaponBehavior::zoomFOVDz);
    type.field("zoomSensitivity", &WeaponBehavior::zoomSensitivity);
    type.field("showAimingCrosshair", &WeaponBehavior::showAimingCrosshair);
    type.field("unzoomXPosition", &WeaponBehavior::unzoomXPosition);
    type.field("unzoomYPosition", &WeaponBehavior::unzoomYPosition);
    type.field("zoomXPosition", &WeaponBehavior::zoomXPosition);
    type.field("zoomYPosition", &WeaponBehavior::zoomYPosition);
    type.field("blockRoll", &WeaponBehavior::blockRoll);
    type.field("backstabXPosition", &WeaponBehavior::backstabXPosition);
    type.field("backstabYPosition", &WeaponBehavior::backstabYPosition);
    type.field("backstabRoll", &WeaponBehavior::backstabRoll);
    type.field("crouchWalkYPosition", &WeaponBehavior::crouchWalkYPosition);
    type.field("crouchYPosition", &WeaponBehavior::crouchYPosition);
    type.field("crouchXPosition", &WeaponBehavior::crouchXPosition);
    type.field("walkYPosition", &WeaponBehavior::walkYPosition);
    type.field("sprintXPosition", &WeaponBehavior::sprintXPosition);
    type.field("sprintYPosition", &WeaponBehavior::sprintYPosition);
    type.field("walkBobAngles", &WeaponBehavior::walkBobAngles);
    type.field("walkBobPosition", &WeaponBehavior::walkBobPosition);
    type.field("sprintBobAngles", &WeaponBehavior::sprintBobAngles);
    type.field("sprintBobPosition", &WeaponBehavior::sprintBobPosition);
    type.field("zoomBobAngles", &WeaponBehavior::zoomBobAngles);
    type.field("zoomBobPosition", &WeaponBehavior::zoomBobPosition);
    type.field("crouchBobAngles", &WeaponBehavior::crouchBobAngles);
    type.field("crouchBobPosition", &WeaponBehavior::crouchBobPosition);
    type.field("proneBobAngles", &WeaponBehavior::proneBobAngles);
    type.field("proneBobPosition", &WeaponBehavior::proneBobPosition);
    type.field("swayAmountUnzoomed", &WeaponBehavior::swayAmountUnzoomed);
    type.field("swayAmountZoomed", &WeaponBehavior::swayAmountZoomed);
    type.field("idleSwayAmt", &WeaponBehavior::idleSwayAmt);
    type.field("swimIdleSwayAmt", &WeaponBehavior::swimIdleSwayAmt);
    type.field("zoomIdleSwayAmt", &WeaponBehavior::zoomIdleSwayAmt);
    type.field("rollSwayAmt", &WeaponBehavior::rollSwayAmt);
    type.field("strafeRoll", &WeaponBehavior::strafeRoll);
    type.field("strafeSideUnzoom", &WeaponBehavior::strafeSideUnzoom);
    type.field("strafeSideZoom", &WeaponBehavior::strafeSideZoom);
    type.field("strafeSideSprint", &WeaponBehavior::strafeSideSprint);
    type.field("rollSmoothSpeed", &WeaponBehavior::rollSmoothSpeed);
    type.field("weapRollAmt", &WeaponBehavior::weapRollAmt);
    type.field("verticalDZUpper", &WeaponBehavior::verticalDZUpper);
    type.field("verticalDZLower", &WeaponBehavior::verticalDZLower);
    type.field("horizontalDZ", &WeaponBehavior::horizontalDZ);
    type.field("tpWeaponAnimType", &WeaponBehavior::tpWeaponAnimType);
    type.field("tpUseShotgunAnims", &WeaponBehavior::tpUseShotgunAnims);
    type.field("tpSwingTimeL", &WeaponBehavior::tpSwingTimeL);
    type.field("tpSwingTimeR", &WeaponBehavior::tpSwingTimeR);
    type.field("gunAngleVel", &WeaponBehavior::gunAngleVel);
    // The configured angles. gunAngles below is the live copy, reset from this one at start-up and
    // at each full raise.
    type.field("gunAnglesTarget", &WeaponBehavior::gunAnglesTarget);
    type.field("gunAngles", &WeaponBehavior::gunAngles);
    type.field("rollRot", &WeaponBehavior::rollRot);
    type.field("rollNeutralAngle", &WeaponBehavior::rollNeutralAngle);
    type.field("rollVel", &WeaponBehavior::rollVel);
    type.field("initialRollAngle", &WeaponBehavior::initialRollAngle);
    type.field("rollSmoothSpeedAmt", &WeaponBehavior::rollSmoothSpeedAmt);
    type.field("strafeSmoothed", &WeaponBehavior::strafeSmoothed);
    type.field("thirdpersonState", &WeaponBehavior::thirdpersonState);
    type.field("weaponMeshInitalPos", &WeaponBehavior::weaponMeshInitalPos);
    type.field("initialWeaponMeshScale", &WeaponBehavior::initialWeaponMeshScale);
    type.field("hideAnimState", &WeaponBehavior::hideAnimState);
    type.field("sprintAnimState", &WeaponBehavior::sprintAnimState);
    type.field("sprintState", &WeaponBehavior::sprintState);
    // These names can be called from outside the class by string, so they follow the same rule as
    // field names. onHitKilled is reached in two ways: by name and through the bullet's arrival
    // event.
    type.op("InitializeWeapon", &WeaponBehavior::InitializeWeapon)
        .op("onHitKilled", &WeaponBehavior::onHitKilled)
        .op("Fire", &WeaponBehavior::Fire)
        .op("FireOneShot", &WeaponBehavior::FireOneShot)
        .op("WeaponKick", &WeaponBehavior::WeaponKick)
        .op("enableTimeScaleZoom", &WeaponBehavior::enableTimeScaleZoom)
        .op("enableTimeScale", &WeaponBehavior::enableTimeScale)
        .op("resumeMainCam", &WeaponBehavior::resumeMainCam)
        .field_invariant(&weapon_problems);
    // Receives the same builder, so what it adds is registered under this type too.
    describe_control(type);
}
