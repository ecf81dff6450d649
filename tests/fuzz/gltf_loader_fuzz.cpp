// Feeds arbitrary bytes to the glTF model reader as a .glb or .gltf file: it must report a
// problem as an error naming the file, never crash, leak, read out of bounds or misbehave.
#include <cstddef>
#include <cstdint>

#include "platform/engine/assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    try {
        const auto model = engine::read_gltf_model(bytes, size, "fuzz.glb");
        // Posing walks the node tree, skins and clips the reader accepted.
        std::vector<engine::NodePose> pose = model->rest_pose();
        for (const engine::AnimationClip& clip : model->clips) engine::sample_clip(clip, clip.duration * 0.5f, pose);
        (void)model->node_matrices(pose);
    } catch (const engine::AssetError&) {
    }
    return 0;
}
