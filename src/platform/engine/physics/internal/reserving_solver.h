#pragma once

#include <algorithm>

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace engine::detail {

/// The library's contact solver with room made for its bodies before each step: it would
/// otherwise grow its body pool to each new largest group of touching bodies as that comes,
/// a heap call each time (a pile of shells growing, a pack pressing together).
class ReservingSolver final : public btSequentialImpulseConstraintSolver {
public:
    /// Room for `bodies` moving bodies and the shared fixed one; grows by doubling.
    void reserve_bodies(int bodies) {
        const int need = bodies + 1;
        const int room = m_tmpSolverBodyPool.capacity();
        if (room < need) m_tmpSolverBodyPool.reserve(std::max(need, 2 * room));
    }
};

}  // namespace engine::detail
