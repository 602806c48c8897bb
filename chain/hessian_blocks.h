// The small dense blocks from which the Hessian of the Lagrangian is
// assembled, body pair by body pair.
//
// A body block is 6 x 6, column-major (row r, column c at 6c + r), rows and
// columns in the order of a body's coordinates: translation x, y, z, then
// rotation x, y, z. A diagonal block is symmetric and only its upper triangle
// (r <= c) is accumulated: the lower one is read from it, so that (r, c) and
// (c, r) of the Hessian are the same bits.
#pragma once

namespace quenmir::detail {

inline constexpr int bodyBlockSize = 36;

// Element (3, 3) of a body block: the start of its rotation-rotation part,
// whose element (r, c) sits at rotationOffset + 6c + r.
inline constexpr int rotationOffset = 21;

}  // namespace quenmir::detail
