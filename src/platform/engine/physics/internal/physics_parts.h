#pragma once

// Colliders as the exact overlap tests take them: what the trigger pass, overlap queries and
// the mover's crowd search share.

#include <limits>

#include <BulletCollision/CollisionShapes/btConcaveShape.h>

#include "platform/engine/physics/internal/physics_world.h"

namespace engine::detail {

/// One collider of an entry in world space, as the overlap tests take it.
struct Part {
    Collider* collider = nullptr;
    overlap::Convex convex;
    bool is_convex = false;
    const btConcaveShape* terrain = nullptr;
    vec3 terrain_origin{0.0f};
};

inline bool convex_of(const btCollisionShape& shape, const btTransform& pose, overlap::Convex& out) {
    const btMatrix3x3& basis = pose.getBasis();
    const vec3 origin = to_vec(pose.getOrigin());
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            out.kind = overlap::Convex::Kind::Box;
            out.box.center = origin;
            for (int i = 0; i < 3; ++i) out.box.axes[i] = to_vec(basis.getColumn(i));
            out.box.half = to_vec(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
            return true;
        case SPHERE_SHAPE_PROXYTYPE:
            out.kind = overlap::Convex::Kind::Capsule;
            out.capsule = {origin, origin, static_cast<const btSphereShape&>(shape).getRadius()};
            return true;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            const vec3 half = to_vec(basis.getColumn(capsule.getUpAxis())) * capsule.getHalfHeight();
            out.kind = overlap::Convex::Kind::Capsule;
            out.capsule = {origin + half, origin - half, capsule.getRadius()};
            return true;
        }
        default: return false;
    }
}

inline Part part_of(Collider* collider, const btCollisionShape& shape, const btTransform& pose) {
    Part p;
    p.collider = collider;
    if (shape.getShapeType() == TERRAIN_SHAPE_PROXYTYPE) {
        p.terrain = static_cast<const btConcaveShape*>(&shape);
        p.terrain_origin = to_vec(pose.getOrigin());  // terrains are never turned
    } else {
        p.is_convex = convex_of(shape, pose, p.convex);
    }
    return p;
}

/// Calls `visit` with each collider of an entry: a body's compound children one by one.
template <class Visit>
inline void for_each_part(const PhysicsEntry& e, Visit&& visit) {
    if (e.colliders.empty()) return;
    const btTransform& pose = e.object->getWorldTransform();
    if (!e.compound) {
        visit(part_of(e.colliders.front(), *e.shape, pose));
        return;
    }
    const auto& compound = static_cast<const btCompoundShape&>(*e.shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        visit(part_of(e.colliders[i], *compound.getChildShape(i), pose * compound.getChildTransform(i)));
}

/// The radius of a sphere round a convex library shape about its origin; infinite for others.
inline float bounding_radius(const btCollisionShape& shape) {
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: return static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin().length();
        case SPHERE_SHAPE_PROXYTYPE: return static_cast<const btSphereShape&>(shape).getRadius();
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            return capsule.getHalfHeight() + capsule.getRadius();
        }
        default: return std::numeric_limits<float>::infinity();
    }
}

/// for_each_part, leaving out the compound children whose bounding spheres lie farther than
/// `reach` from `center`: a creature's limbs away from a query cost a distance each instead of
/// a world pose. Every caller's exact test turns such parts away too (the spheres match
/// sphere_round's, with a millimetre to spare), so what it finds is the same.
template <class Visit>
inline void for_each_part_near(const PhysicsEntry& e, const vec3& center, float reach, Visit&& visit) {
    if (e.colliders.empty()) return;
    if (!e.compound) {
        for_each_part(e, visit);
        return;
    }
    constexpr float kSpare = 1e-3f;
    const btTransform& pose = e.object->getWorldTransform();
    const btVector3 from = bt(center);
    const auto& compound = static_cast<const btCompoundShape&>(*e.shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape& shape = *compound.getChildShape(i);
        const btTransform& local = compound.getChildTransform(i);
        const float limit = reach + bounding_radius(shape) + kSpare;
        if ((pose(local.getOrigin()) - from).length2() > limit * limit) continue;
        visit(part_of(e.colliders[i], shape, pose * local));
    }
}

/// Any terrain triangle under the shape's bounds within `gap` of it.
inline bool terrain_within(const Part& terrain, const overlap::Convex& shape, float gap) {
    struct Probe final : btTriangleCallback {
        Probe(const overlap::Convex& s, const vec3& o, float g) : shape(s), origin(o), gap(g) {}
        void processTriangle(btVector3* v, int, int) override {
            if (hit) return;
            const overlap::Triangle t{{to_vec(v[0]) + origin, to_vec(v[1]) + origin, to_vec(v[2]) + origin}};
            hit = overlap::within(t, shape, gap);
        }
        const overlap::Convex& shape;
        vec3 origin;
        float gap;
        bool hit = false;
    } probe(shape, terrain.terrain_origin, gap);
    vec3 lo, hi;
    overlap::bounds_of(shape, lo, hi);
    terrain.terrain->processAllTriangles(&probe, bt(lo - vec3(gap) - terrain.terrain_origin),
                                         bt(hi + vec3(gap) - terrain.terrain_origin));
    return probe.hit;
}

/// The centre and radius of a sphere round the shape.
inline void sphere_round(const overlap::Convex& c, vec3& center, float& radius) {
    if (c.kind == overlap::Convex::Kind::Box) {
        center = c.box.center;
        radius = glm::length(c.box.half);
        return;
    }
    center = (c.capsule.a + c.capsule.b) * 0.5f;
    radius = glm::distance(c.capsule.a, c.capsule.b) * 0.5f + c.capsule.radius;
}

inline bool parts_within(const Part& p, const Part& q, float gap) {
    if (p.terrain) return q.is_convex && terrain_within(p, q.convex, gap);
    if (q.terrain) return p.is_convex && terrain_within(q, p.convex, gap);
    if (!p.is_convex || !q.is_convex) return false;
    // Most parts met in a crowd (a creature's limbs around a mover) are plainly apart.
    vec3 pc, qc;
    float pr, qr;
    sphere_round(p.convex, pc, pr);
    sphere_round(q.convex, qc, qr);
    const float reach = pr + qr + gap;
    if (glm::dot(pc - qc, pc - qc) > reach * reach) return false;
    return overlap::within(p.convex, q.convex, gap);
}

}  // namespace engine::detail
