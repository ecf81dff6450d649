/*
 * Bends vertices on the GPU and keeps the results in a buffer instead of drawing them. A caller
 * runs begin(), then set_joints() and skin() for its meshes, then end(); the joint rows stay set
 * until the next set_joints(), so they must be in place before the skin() that uses them.
 * Rasterising is off between begin() and end(), so nothing can be drawn there.
 */
#include "app/window/model_skinner.h"

#include "app/window/gl_api.h"

#include <algorithm>

#include <glm/gtc/matrix_access.hpp>

#include "app/window/gl_program.h"

namespace app {

std::unique_ptr<ModelSkinner> ModelSkinner::create(std::string& error) {
    std::unique_ptr<ModelSkinner> skinner(new ModelSkinner);
    skinner->program_ = make_program(skinned_shader_sources(), "model skinning", error);
    if (!skinner->program_) return nullptr;
    return skinner;
}

ModelSkinner::~ModelSkinner() = default;

void ModelSkinner::begin() const {
    program_->use();
    glEnable(GL_RASTERIZER_DISCARD);
}

void ModelSkinner::set_joints(const std::vector<glm::mat4>& joints) {
    const std::size_t count = std::min(joints.size(), static_cast<std::size_t>(kMaxJoints));
    // Joints past kMaxJoints are dropped; a full skin gives 48 * 3 = 144 rows.
    rows_.resize(count * 3);
    // The affine rows of each column-major matrix: its bottom row is always (0, 0, 0, 1).
    for (std::size_t j = 0; j < count; ++j)
        for (int r = 0; r < 3; ++r) rows_[j * 3 + r] = glm::row(joints[j], r);
    program_->set("u_joint_rows", rows_.data(), static_cast<int>(rows_.size()));
}

void ModelSkinner::skin(unsigned source, const std::vector<Group>& groups, unsigned target) const {
    glBindVertexArray(source);
    for (const Group& group : groups) {
        // Binding a range of no bytes is a GL error, so empty groups are passed over. At 24 bytes
        // a vertex, 50 vertices from vertex 100 fill bytes 2400 to 3599.
        if (group.count <= 0) continue;
        // Each group is a capture of its own, written where its vertices sit in the target.
        glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, target,
                          static_cast<GLintptr>(static_cast<std::size_t>(group.first) * kVertexBytes),
                          static_cast<GLsizeiptr>(static_cast<std::size_t>(group.count) * kVertexBytes));
        program_->set("u_influences", group.influences);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, group.first, group.count);
        glEndTransformFeedback();
    }
}

void ModelSkinner::end() const {
    // Otherwise the capture point would still hold the last target while later passes draw from
    // it.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glDisable(GL_RASTERIZER_DISCARD);
    glBindVertexArray(0);
}

}  // namespace app
