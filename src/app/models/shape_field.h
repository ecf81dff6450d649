#pragma once

#include <vector>

#include "app/models/model_description.h"

namespace models {

/// What the field says at a point: the signed distance to the joined surface (negative
/// inside), the shape whose colour shows there and the bones that carry the point.
struct FieldSample {
    float distance = 0.0f;
    int paint_shape = -1;
    /// Per bone, how strongly the point belongs to it (not normalised).
    std::vector<float> bone_pull;
};

/// The signed-distance field of a description's shapes joined by smooth unions.
class ShapeField {
public:
    explicit ShapeField(const ModelDescription& description);

    [[nodiscard]] float distance(const vec3& p) const;
    [[nodiscard]] FieldSample sample(const vec3& p) const;
    /// The outward normal: the field's gradient.
    [[nodiscard]] vec3 normal(const vec3& p, float step) const;
    /// A box holding every shape, with a margin.
    void bounds(vec3& low, vec3& high) const;

private:
    struct Prepared {
        ShapeDescription shape;
        glm::mat3 to_local{1.0f};
        int bone = 0;
    };
    [[nodiscard]] float shape_distance(const Prepared& s, const vec3& p) const;

    const ModelDescription& description_;
    std::vector<Prepared> shapes_;
};

}  // namespace models
