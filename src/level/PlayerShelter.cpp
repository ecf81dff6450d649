/*
 * Ends the level when the player enters the shelter's trigger. Entry turns on the end camera and
 * sets IsEndcamLerp, after which each update places that camera and aims it at the player. A
 * delayed call then hides the listed dinosaurs and hands over to GameManager.
 */
#include "level/PlayerShelter.h"

#include "level/GameManager.h"
#include "platform/engine/physics/physics.h"

namespace {
constexpr double kCompleteDelay = 2.0;
}

void PlayerShelter::on_trigger_enter(engine::Collider& other) {
    engine::GameObject& entering = other.game_object();
    if (!entering.compare_tag("Player")) return;
    if (EndCam) EndCam->set_active(true);
    // Keeps the transform rather than a position, so the camera follows a player who is still
    // moving.
    CameraPos = &entering.transform();
    IsEndcamLerp = true;
    invoke("CallLevelComplete", kCompleteDelay);
}

void PlayerShelter::update() {
    if (IsEndcamLerp) place_end_camera();
}

void PlayerShelter::place_end_camera() {
    if (!EndCam || !CameraEndPosition) return;
    engine::Transform& cam = EndCam->transform();
    // Interpolation factor 1: the camera sits at the end position from the first frame.
    const engine::vec3 from = MainCamera ? MainCamera->transform().position() : cam.position();
    // The mix is from * 0 + end * 1: x values 4 and 10 give 10.
    cam.set_position(glm::mix(from, CameraEndPosition->transform().position(), 1.0f));
    // Aims after the move, because the direction depends on where the camera stands.
    if (CameraPos) cam.look_at(CameraPos->position());
}

void PlayerShelter::CallLevelComplete() {
    for (const auto& dino : DinotoSetFalse)
        if (dino) dino->set_active(false);
    if (GameManager::Instance)
        GameManager::Instance->LevelComplete();
    else
        log().warning("LEVEL: shelter " + game_object().path() + " found no GameManager to complete the level");
}

void PlayerShelter::describe(engine::TypeBuilder<PlayerShelter>& type) {
    type.field("EndCam", &PlayerShelter::EndCam);
    type.field("MainCamera", &PlayerShelter::MainCamera);
    type.field("CameraEndPosition", &PlayerShelter::CameraEndPosition);
    type.field("DinotoSetFalse", &PlayerShelter::DinotoSetFalse);
    type.field("IsEndcamLerp", &PlayerShelter::IsEndcamLerp);
    type.field("CameraPos", &PlayerShelter::CameraPos);
    // This name must match the string given to invoke in on_trigger_enter.
    type.op("CallLevelComplete", &PlayerShelter::CallLevelComplete);
}
