/*
 * Turns a world position into a pop-up object: start builds one inactive template and looks up the
 * main camera, and instantiatPopUp then copies that template, activates the copy and moves it to
 * the matching screen point. start has to run first, because the template it builds is what gets
 * copied.
 */
#include "level/popTextManager.h"

#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/assets/assets.h"

void popTextManager::start() {
    mainCam = engine().service<engine::Graphics>().main_camera();
    // The template lives inactive under this object, so it never runs and goes with the scene.
    popTextPref = engine().service<engine::Resources>().instantiate(kResource, {}, &transform());
    if (popTextPref) popTextPref->set_active(false);
    canvas = engine().find_object_of_type<engine::Canvas>();
}

// The two cameras are tested differently: CameraObj by whether its object is active in the
// hierarchy, mainCam by its own enabled flag. The choice is made anew for each pop-up, so a camera
// switch during play is followed.
engine::Camera* popTextManager::placing_camera() const {
    if (CameraObj && CameraObj->game_object().active_in_hierarchy()) return CameraObj.get();
    if (mainCam && mainCam->enabled()) return mainCam.get();
    return nullptr;
}

engine::GameObject* popTextManager::instantiatPopUp(const engine::vec3& position) {
    log().info("caleeddddddd instantiate popUp");
    pos_x = position.x;
    pos_y = position.y;
    pos_z = position.z;
    // Without a template there is nothing to copy (the resource was missing or bad).
    if (!popTextPref) return nullptr;
    engine::GameObject& pop_up = engine().instantiate(*popTextPref, nullptr);
    pop_up.set_active(true);
    if (engine::Camera* camera = placing_camera())
        pop_up.transform().set_position(camera->world_to_screen_point({pos_x, pos_y, pos_z}));
    return &pop_up;
}

void popTextManager::describe(engine::TypeBuilder<popTextManager>& type) {
    type.field("popTextPref", &popTextManager::popTextPref)
        .field("canvas", &popTextManager::canvas)
        .field("CameraObj", &popTextManager::CameraObj)
        .field("mainCam", &popTextManager::mainCam)
        .field("pos_x", &popTextManager::pos_x)
        .field("pos_y", &popTextManager::pos_y)
        .field("pos_z", &popTextManager::pos_z);
}
