#pragma once

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/kit.h"

class CamAndWeapAnims;

/// One weapon the player can hold (a gun, a melee weapon, the bare hands, a bow): an object
/// under the weapon carrier whose values make it what it is. It keeps the weapon's whole
/// configuration and run-time state; the carrier calls `InitializeWeapon` whenever it puts
/// this weapon in hand.
///
/// Field names are those the scene data uses. Fields marked "state" are the weapon's own
/// bookkeeping; scene data may preset them, the weapon overwrites them.
class WeaponBehavior : public engine::Behaviour {
public:
    /// The layer of the water's second shot ray that `liquidMask` leaves out.
    static constexpr int kLiquidExcludedLayer = 18;
    /// Selecting a weapon this soon after the level loaded raises it silently (seconds).
    static constexpr double kQuietStartSeconds = 2.0;

    /// The weapon that started most recently.
    static engine::Ref<WeaponBehavior> instance;

    // ---- links set in scene data (all not owned) ----
    engine::Ref<engine::GameObject> weaponMesh;
    engine::Ref<engine::Transform> muzzleFlash;
    engine::Ref<engine::Transform> muzzleForSniper;
    engine::Ref<engine::Transform> shotOrigin;
    engine::Ref<engine::GameObject> muzzleLightObj;
    engine::Ref<engine::MeshRenderer> TPmuzzleRenderer;
    engine::Ref<engine::ParticleSystem> muzzleSmokeParticles;
    engine::Ref<engine::ParticleSystem> barrelSmokeParticles;
    engine::Ref<engine::Transform> thirdPersonSmokePos;
    engine::Ref<engine::Transform> shellEjectPosition;
    engine::Ref<engine::Transform> shellEjectPositionZoom;
    engine::Ref<engine::Transform> shellEjectPositionTP;
    engine::Ref<engine::Animator> PlayerModelAnim;
    engine::Ref<engine::Animator> tpPistolAnim;
    engine::Ref<engine::Animator> tpShotgunAnim;
    engine::Ref<engine::Animator> tpBowAnim;
    engine::Ref<engine::GameObject> lightBaseObj;
    engine::Ref<engine::MeshRenderer> lightConeMesh;
    engine::Ref<engine::Light> spot;
    engine::Ref<engine::Light> point;
    engine::Ref<engine::MeshRenderer> ignoreMeshShading;
    /// The kill camera and its resting parent, the kill-camera bullet to copy, where it starts,
    /// and the aim marker put on the victim.
    engine::Ref<engine::GameObject> CameraObj;
    engine::Ref<engine::Transform> camParent;
    engine::Ref<engine::GameObject> bulletPref;
    engine::Ref<engine::Transform> bulletStartPos;
    engine::Ref<engine::Transform> target;

    // ---- links found at start (state, not owned) ----
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<engine::Transform> mainCamTransform;
    engine::Ref<engine::GameObject> playerObj;
    engine::Ref<engine::GameObject> weaponObj;
    engine::Ref<engine::Animator> AnimatorComponent;
    engine::Ref<engine::Animator> WeaponAnimatorComponent;
    engine::Ref<engine::Animator> CameraAnimatorComponent;
    engine::Ref<kit::PlayerController> FPSPlayerComponent;
    engine::Ref<kit::PlayerMover> FPSWalkerComponent;
    engine::Ref<kit::ZoomAim> IronsightsComponent;
    engine::Ref<kit::WeaponCarrier> PlayerWeaponsComponent;
    engine::Ref<kit::InputFacility> InputComponent;
    engine::Ref<kit::MouseLook> MouseLookComponent;
    engine::Ref<kit::ImpactEffects> WeaponEffectsComponent;
    engine::Ref<kit::CameraController> CameraControlComponent;
    engine::Ref<kit::WeaponPivot> WeaponPivotComponent;
    engine::Ref<CamAndWeapAnims> CamAndWeapAnimsComponent;
    /// The body shown in third person.
    engine::Ref<engine::GameObject> PlayerCharacterComponent;
    engine::Ref<engine::GameObject> ammoGuiObj;
    engine::Ref<kit::AmmoCounter> AmmoText1;
    /// Every ammo counter of the HUD object and its children; entry 1 is the second readout.
    std::vector<engine::Ref<kit::AmmoCounter>> AmmoText2;
    /// The carrier's sources: 0 fire (and first automatic fire), 1 other sounds, 2 second
    /// automatic fire.
    std::vector<engine::Ref<engine::AudioSource>> aSources;
    engine::Ref<engine::AudioSource> firefx;
    engine::Ref<engine::AudioSource> otherfx;
    engine::Ref<engine::AudioSource> autoFireAsource1;
    engine::Ref<engine::AudioSource> autoFireAsource2;
    engine::Ref<engine::CharacterMover> capsule;
    std::vector<engine::Ref<engine::MeshRenderer>> meshRenderers;
    std::vector<std::shared_ptr<engine::Material>> tempWeapMaterials;
    /// The weapon model's own material copies, which the shading tints.
    std::vector<std::shared_ptr<engine::Material>> materialList;
    engine::Ref<engine::GameObject> sunLightObj;

    // ---- inventory and damage ----
    int weaponNumber = 0;
    /// Reserve outside the magazine; clamped to 0..maxAmmo at start.
    int ammo = 150;
    /// In the magazine (state, may be preset).
    int bulletsLeft = 0;
    int bulletsPerClip = 30;
    /// Loaded per reload step; clamped to 0..bulletsPerClip at start (equal: a magazine reload).
    int bulletsToReload = 50;
    int maxAmmo = 999;
    int damage = 10;
    float damageAmt = 0.0f;
    int force = 200;
    float range = 100.0f;
    float rangeAmt = 0.0f;
    /// Seconds between shots.
    float fireRate = 0.097f;
    /// Rays per shot; 2 or more is a shotgun.
    int projectileCount = 1;
    int hitCount = 0;
    bool addsToTotalWeaps = true;
    bool cycleSelect = true;
    bool droppable = true;
    /// Owned this level (the carrier marks it at level start).
    bool haveWeapon = false;
    bool doReload = true;
    bool nonReloadWeapon = false;
    bool unarmed = false;
    bool silentShots = false;
    bool initialSilentShots = false;
    bool headShotReqBool = false;
    bool PistolSprintAnim = false;

    // ---- firing modes and timing ----
    bool semiAuto = false;
    bool semiState = false;
    bool burstFire = false;
    int burstShots = 3;
    bool burstState = false;
    bool burstHold = false;
    int burstShotsFired = 0;
    bool fireModeSelectable = false;
    bool burstAndAuto = false;
    bool fireModeState = false;
    bool fireableUnderwater = true;
    bool waterFireState = false;
    bool cantFireState = false;
    bool useWeaponKick = true;
    float readyTime = 0.6f;
    float readyTimeAmt = 0.0f;
    float offhandThrowReadyMod = 0.4f;
    float recoveryTimeAmt = 0.0f;
    float recoveryTime = 0.0f;
    float startTime = 0.0f;
    float shootStartTime = -16.0f;
    double nextFireTime = 0.0;
    double lastFireTime = 0.0;
    double time = 0.0;
    double schedulingTime = 0.1;
    double firingPauseMinimumTime = 0.05;
    double oldTime = 0.0;
    float oldTimeChecked = 0.0f;
    bool audioDisabled = false;
    bool curAutofireAsource = false;
    float firePitch = 1.0f;
    float fireVol = 0.9f;
    bool canShoot = true;
    bool shooting = false;
    bool disableFiring = false;
    int bulletsJustFired = 0;

    // ---- reload ----
    float reloadTime = 1.75f;
    float reloadLastTime = 1.2f;
    float reloadStartTime = -16.0f;
    float reloadEndTime = -16.0f;
    float reloadLastStartTime = -16.0f;
    bool lastReload = false;
    int bulletsNeeded = 0;
    int bulletsReloaded = 0;
    bool sprintReloadState = false;

    // ---- melee (a meleeSwingDelay other than 0 makes a melee weapon) ----
    float meleeSwingDelay = 0.0f;
    float tpMeleeSwingDelay = 1.0f;
    bool swingSide = false;
    bool offhandMeleeAttack = false;
    float offhandMeleeDelay = 0.15f;
    float offhandMeleeRange = 1.5f;
    float offhandMeleeDamage = 100.0f;
    float meleeAttackTime = 0.3f;
    bool allowDownwardMelee = true;
    bool meleeIfNoAmmo = false;
    float lastMeleeTime = 0.0f;
    bool meleeBlendState = false;
    bool meleeActive = false;

    // ---- pulled and thrown weapons ----
    bool fireOnRelease = false;
    bool fireOnReleaseState = false;
    bool doReleaseFire = false;
    bool pullAnimState = false;
    bool releaseAnimState = false;
    float pullTime = 0.5f;
    float releaseTime = 0.5f;
    float pullTimer = 0.5f;
    float releaseTimer = 0.5f;
    float maxHoldTime = 3.0f;
    float fireHoldTimer = 0.0f;
    float fireHoldMult = 0.0f;
    bool doCamPullAnim1 = false;
    bool doCamPullAnim2 = false;
    bool doCamReleaseAnim1 = false;
    bool doCamReleaseAnim2 = false;
    float CamPullAnim1speed = 1.0f;
    float CamPullAnim2speed = 1.0f;
    float CamReleaseAnim1speed = 1.0f;
    float CamReleaseAnim2speed = 1.0f;
    bool isOffhandThrow = false;

    // ---- projectiles (pool index 0 is hit-scan) ----
    int projectilePoolIndex = 0;
    float projSpawnForward = 0.5f;
    float projectileForce = 0.0f;
    bool pullProjectileForce = false;
    float minimumProjForce = 1.5f;
    float projectileForceAmt = 0.0f;
    float projRotUp = 0.0f;
    float projRotSide = 0.0f;
    float fuseTime = 2.0f;
    engine::Ref<engine::GameObject> projectile;
    engine::Ref<engine::RigidBody> projBody;

    // ---- spread and recoil ----
    /// 0..1.
    float shotSpread = 0.0f;
    float shotSpreadAmt = 0.0f;
    float kickUp = 7.0f;
    float kickSide = 2.0f;
    float kickRoll = 15.0f;
    float kickUpAmt = 0.0f;
    float kickSideAmt = 0.0f;
    float kickRollAmt = 20.0f;
    engine::quat kickRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float randZkick = 0.0f;
    float kickBackAmtUnzoom = -0.025f;
    float kickBackAmtZoom = -0.0175f;
    bool useViewClimb = false;
    float viewClimbUp = 1.0f;
    float viewClimbSide = 1.0f;
    float viewClimbRight = 0.75f;
    bool useRecoilIncrease = false;
    int shotsBeforeRecoil = 4;
    float viewKickIncrease = 1.75f;
    float aimDirRecoilIncrease = 2.0f;

    // ---- aim geometry (state, except bulletMask) ----
    float horizontal = 0.0f;
    float vertical = 0.0f;
    engine::Ray weaponRay;
    engine::vec3 weaponLookDirection{0.0f, 0.0f, 1.0f};
    engine::vec3 direction{0.0f, 0.0f, 1.0f};
    engine::vec3 lookDirection{0.0f, 0.0f, 1.0f};
    engine::vec3 directionArg{0.0f, 0.0f, 1.0f};
    engine::Ref<engine::GameObject> hitColGameObject;
    engine::Ref<engine::GameObject> bult;
    /// Layers shots hit.
    int bulletMask = engine::kEveryLayer;
    /// bulletMask without layer 18, for the second ray through water.
    int liquidMask = engine::kEveryLayer;

    // ---- effects ----
    float muzzleFlashReduction = 6.5f;
    engine::Color muzzleFlashColor{1.0f, 1.0f, 1.0f, 0.0f};
    float muzzleLightDelay = 0.1f;
    float muzzleLightReduction = 100.0f;
    engine::Ref<engine::MeshRenderer> FPmuzzleRenderer;
    engine::Ref<engine::MeshRenderer> muzzleRendererComponent;
    engine::Ref<engine::Light> muzzleLightComponent;
    /// The renderer on the muzzle smoke's object, when it has one.
    engine::Ref<engine::MeshRenderer> muzzleSmokeComponent;
    bool muzzActive = true;
    bool useBarrelSmoke = true;
    int barrelSmokeShots = 0;
    float smokeForward = 0.15f;
    engine::vec3 barrelSmokeOffset{0.0f};
    float barrelSmokeDuration = 0.35f;
    bool barrelSmokeActive = false;
    bool useMuzzleSmoke = true;
    engine::vec3 muzzleSmokeOffset{0.0f};
    engine::Color muzzleSmokeColor{1.0f, 1.0f, 1.0f, 1.0f};
    float muzzleSmokeAlpha = 0.25f;
    bool useTracers = true;
    engine::vec3 tracerOffset{0.0f};
    float tracerDist = 0.0f;
    float tracerSwimDist = 0.0f;
    float tracerDistTp = 0.0f;
    bool spawnShell = false;
    int shellRBPoolIndex = 0;
    engine::Ref<engine::GameObject> shell;
    engine::vec3 shellEjectDirection{0.0f};
    engine::Ref<engine::Transform> shellEjectPos;
    engine::vec3 shellScale{1.0f};
    float shellEjectDelay = 0.0f;
    float shellForce = 0.2f;
    float shellUp = 0.75f;
    float shellSide = 1.0f;
    float shellForward = 0.1f;
    float shellRotateUp = 0.25f;
    float shellRotateSide = 0.25f;
    int shellDuration = 5;
    std::shared_ptr<engine::AudioClip> fireSnd;
    std::shared_ptr<engine::AudioClip> meleeSnd;
    std::shared_ptr<engine::AudioClip> reloadSnd;
    std::shared_ptr<engine::AudioClip> reloadLastSnd;
    std::shared_ptr<engine::AudioClip> noammoSnd;
    std::shared_ptr<engine::AudioClip> readySnd;
    std::shared_ptr<engine::AudioClip> pullSnd;

    // ---- flashlight ----
    bool useLight = false;
    bool lightOn = false;
    bool flipLightFacing = false;
    bool useZoomSwitch = false;
    float pointRange2Cam = 8.0f;
    float pointRange1Cam = 0.2f;

    // ---- weapon-model shading ----
    bool shadeWeapon = false;
    bool manualShadingMode = false;
    bool shaded = false;
    float updateInterval = 0.25f;
    float lastUpdate = 0.0f;
    engine::Color shadeColor{0.5f, 0.5f, 0.5f, 1.0f};
    engine::Color smoothedColor{1.0f, 1.0f, 1.0f, 1.0f};

    // ---- model placement and feel (read by the camera rig and the carrier) ----
    bool canZoom = true;
    bool zoomIsBlock = false;
    bool hitCancelsBlock = true;
    bool slomoBackstab = true;
    float blockDefenseAmt = 0.5f;
    float blockCoverage = 0.45f;
    float zoomFOV = 55.0f;
    float zoomFOVDz = 53.0f;
    float zoomSensitivity = 0.3f;
    bool showAimingCrosshair = true;
    float unzoomXPosition = -0.02f;
    float unzoomYPosition = 0.0127f;
    float zoomXPosition = -0.07f;
    float zoomYPosition = 0.032f;
    float blockRoll = 30.0f;
    float backstabXPosition = -0.07f;
    float backstabYPosition = 0.032f;
    float backstabRoll = 30.0f;
    float crouchWalkYPosition = -0.01f;
    float crouchYPosition = -0.005f;
    float crouchXPosition = -0.005f;
    float walkYPosition = -0.008f;
    float sprintXPosition = 0.075f;
    float sprintYPosition = 0.0075f;
    engine::vec3 walkBobAngles{1.0f};
    engine::vec3 walkBobPosition{1.0f};
    engine::vec3 sprintBobAngles{1.0f};
    engine::vec3 sprintBobPosition{1.0f};
    engine::vec3 zoomBobAngles{1.0f};
    engine::vec3 zoomBobPosition{1.0f};
    engine::vec3 crouchBobAngles{1.0f};
    engine::vec3 crouchBobPosition{1.0f};
    engine::vec3 proneBobAngles{1.0f};
    engine::vec3 proneBobPosition{1.0f};
    float swayAmountUnzoomed = 1.0f;
    float swayAmountZoomed = 1.0f;
    float idleSwayAmt = 1.0f;
    float swimIdleSwayAmt = 1.0f;
    float zoomIdleSwayAmt = 1.0f;
    float rollSwayAmt = 30.0f;
    float strafeRoll = 0.5f;
    float strafeSideUnzoom = 0.5f;
    float strafeSideZoom = 0.2f;
    float strafeSideSprint = 0.2f;
    float rollSmoothSpeed = 0.15f;
    float weapRollAmt = 1.0f;
    float verticalDZUpper = 31.0f;
    float verticalDZLower = 12.0f;
    float horizontalDZ = 48.0f;
    /// 6 a bow, 7 a thrown weapon.
    int tpWeaponAnimType = 0;
    bool tpUseShotgunAnims = false;
    float tpSwingTimeL = 0.14f;
    float tpSwingTimeR = 0.25f;
    engine::vec3 gunAngleVel{0.0f};
    engine::vec3 gunAnglesTarget{0.0f};
    engine::vec3 gunAngles{0.0f};
    /// Degrees the model is rolled by about its muzzle in the late step.
    float rollRot = 0.0f;
    float rollNeutralAngle = 0.0f;
    float rollVel = 0.0f;
    float initialRollAngle = 0.0f;
    float rollSmoothSpeedAmt = 0.0f;
    float strafeSmoothed = 0.0f;
    bool thirdpersonState = false;
    engine::vec3 weaponMeshInitalPos{0.0f};
    engine::vec3 initialWeaponMeshScale{1.0f};
    bool hideAnimState = false;
    bool sprintAnimState = false;
    bool sprintState = false;

    /// A melee weapon: swings instead of shooting.
    [[nodiscard]] bool is_melee() const { return meleeSwingDelay != 0.0f; }
    /// Two or more rays per shot.
    [[nodiscard]] bool is_shotgun() const { return projectileCount >= 2; }
    /// Fires a kill-camera bullet when a shot would kill the last dinosaur from afar.
    [[nodiscard]] bool has_kill_camera() const { return target != nullptr; }

    /// Run by the carrier's selection routine each time this weapon comes into hand.
    void InitializeWeapon();
    /// Abandons a bow pull or throw wind-up; `neutralAnim` also lowers the model to neutral.
    void CancelWeaponPull(bool neutralAnim);
    /// Handler of the kill-camera bullet's arrival (every enabled weapon listens).
    void onHitKilled();

    // ---- firing, hit resolution and the kill camera ----
    /// The kill camera starts only for a victim's body part farther than this from the
    /// weapon (metres); closer kills land at once.
    static constexpr float kKillCamMinDistance = 5.0f;
    /// The weapon whose kill camera is running; empty when none runs. Only one runs at a
    /// time: a second predicted kill while it flies resolves as a plain hit.
    static engine::Ref<WeaponBehavior> killCamOwner;
    /// The hit the kill camera withholds and applies on the bullet's arrival: the most recent
    /// hit handed to HitObject (state).
    engine::RaycastHit storedHit{};

    /// One shot now, if the weapon may fire (ammunition, reload, readiness, fire rate on the
    /// audio clock). The per-frame step calls it by fire mode; scripts by name.
    void Fire();
    /// Schedules the fire sound at `playTime` (audio clock), alternating the automatic-fire
    /// sources.
    void PlayerAltAutoFireSources(double playTime);
    /// The shot itself: swing, ammunition, recoil, then each pellet's ray, sweep or
    /// projectile. Waits only for a melee swing's delay.
    engine::Routine FireOneShot();
    /// World direction of one pellet (not unit length: it grows with the spread).
    [[nodiscard]] engine::vec3 SprayDirection();
    /// The recoil of one shot on the view and the camera rig's climb.
    void WeaponKick();
    /// Resolves one ray or sweep hit; `isSecondCast` is the ray continued below water.
    void HitObject(const engine::RaycastHit& hit, const engine::vec3& directionArg, bool isSecondCast);
    /// The kill-camera bullet leaves the gun (delayed call, the frame after the shot).
    void enableTimeScaleZoom();
    /// As enableTimeScaleZoom without setting the follow camera's framing; for scene data.
    void enableTimeScale();
    /// Back to normal play 3 s after the kill-camera bullet arrived (delayed call).
    void resumeMainCam();

    void awake() override;
    void on_enable() override;
    void start() override;
    /// The per-frame step: input and movement state into weapon actions.
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<WeaponBehavior>& type);

    // ---- per-frame control, reload and effects ----
    /// Starts a reload when one is possible now; true when it did (the mover then ends a sprint).
    bool CheckForReload();
    /// The late roll step: rolls the model with strafing, sway and recoil.
    void late_update() override;
    /// Moves bullets from the reserve into the magazine: one magazine change, or one step of a
    /// shell-by-shell reload that starts the next step itself.
    engine::Routine Reload();
    /// The muzzle flash, light and smoke puff of one shot.
    engine::Routine MuzzFlash();
    /// Smoke trailing from the barrel after a string of shots.
    engine::Routine BarrelSmoke();
    /// Throws one spent case out of the ejection port.
    engine::Routine SpawnShell();
    /// A tracer along one pellet's spread direction.
    engine::Routine EmitTracers(engine::vec3 tracerDirection);

private:
    static void describe_control(engine::TypeBuilder<WeaponBehavior>& type);
    void aim_bookkeeping();
    void follow_third_person_view();
    void update_shading();
    void show_ammo_counters();
    void control_step(bool fire_held);
    void supervise_reload(bool fire_held);
    void interrupt_reload();
    void decide_can_shoot(bool fire_held);
    void back_from_sprint(bool clear_sprint_reload);
    void fire_input_bookkeeping(bool fire_held);
    void switch_fire_mode();
    void sprint_animation();
    void pitch_sounds();
    void action_step(bool fire_held);
    void fade_muzzle();
    void drive_pulled_weapon(bool fire_held);
    void offhand_melee();
    void fire_by_mode(bool fire_held);
    void continue_burst();
    void smooth_gun_angles();
    void work_flashlight();
    void toggle_flashlight();
    void connect_player_hooks();
    void refill_magazine();
    void load_shells();
    void finish_shell_step();
    void place_smoke(engine::ParticleSystem& smoke, const engine::vec3& offset, bool barrel);
    void emit_all(engine::ParticleSystem& smoke) const;
    [[nodiscard]] bool magazine_reload() const { return bulletsToReload == bulletsPerClip; }
    [[nodiscard]] bool reloading() const;
    void set_reloading(bool on);
    [[nodiscard]] bool head_under_water() const;
    [[nodiscard]] bool weapon_hidden() const;
    [[nodiscard]] bool switching() const;
    [[nodiscard]] bool held(kit::InputFlag flag) const;
    [[nodiscard]] bool pressed(kit::InputFlag flag) const;
    [[nodiscard]] bool animation_played(double share) const;
    [[nodiscard]] bool sprint_blocks_reload() const;
    [[nodiscard]] float spread_now() const;
    [[nodiscard]] double now() const;
    void click();
    void camera_trigger(const char* trigger, float speed);
    void animate(engine::Animator* animator, const char* name) const;

    void cache_links();
    void cache_ammo_display();
    void cache_audio_sources();
    void cache_shading();
    void cache_muzzle_parts();
    void prepare_gun_muzzle();
    void clamp_ammunition();
    void apply_gun_angles();
    [[nodiscard]] bool raises_silently() const;
    void show_ammo(kit::AmmoCounter& counter) const;

    // firing
    [[nodiscard]] bool may_fire_now();
    [[nodiscard]] bool under_water_refuses();
    [[nodiscard]] bool reload_refuses() const;
    [[nodiscard]] bool ammunition_refuses() const;
    void choose_fire_clock();
    void release_shot();
    void play_fire_sound();
    void swing_melee();
    void spend_ammunition();
    void fire_pellet();
    void cast_hit_scan();
    void cast_third_person(const engine::vec3& chest);
    void resolve_with_water(const engine::RaycastHit& hit, const engine::vec3& along, const engine::vec3& hitDir);
    void sweep_melee();
    void launch_projectile();
    [[nodiscard]] engine::vec3 chest_point() const;
    [[nodiscard]] bool third_person() const;
    [[nodiscard]] bool zoomed() const;
    [[nodiscard]] bool deadzone_aiming() const;
    [[nodiscard]] float base_spread() const;

    // hits
    void hit_layer0(engine::GameObject& object);
    void hit_dinosaur(const engine::RaycastHit& hit, bool head);
    void token_hit(engine::GameObject& object, float amount);
    void damage_dinosaur(engine::GameObject& object, const engine::vec3& point, const engine::vec3& dir);
    void bleed(engine::GameObject& part, const engine::vec3& point, const engine::vec3& normal);
    void surface_effects(const engine::RaycastHit& hit, bool isSecondCast);
    void hit_time_update();
    [[nodiscard]] bool melee_hit() const;
    [[nodiscard]] bool kill_camera_predicted(const engine::RaycastHit& hit) const;
    void start_kill_camera(const engine::RaycastHit& hit, bool head);
    void release_bullet(bool frame_follow_camera);
};
