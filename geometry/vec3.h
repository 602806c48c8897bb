// Vector primitives on three-vectors stored as three contiguous doubles x, y, z.
//
// Every result is formed in exactly the order written here: the last bits of
// the residuals and gradient entries built from them depend on it, so these
// must be compiled without floating-point contraction or reassociation.
#pragma once

#include <cassert>
#include <cmath>

namespace quenmir {

// a . b = (a.x b.x + a.y b.y) + a.z b.z; a and b may be the same vector.
inline double dot3(const double a[3], const double b[3])
{
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

// result = a x b, each element the first product minus the second.
// result must not overlap a or b: each element is stored as soon as formed.
inline void cross3(double result[3], const double a[3], const double b[3])
{
    assert(result + 3 <= a || a + 3 <= result);
    assert(result + 3 <= b || b + 3 <= result);
    result[0] = a[1] * b[2] - a[2] * b[1];
    result[1] = a[2] * b[0] - a[0] * b[2];
    result[2] = a[0] * b[1] - a[1] * b[0];
}

// |v| = sqrt((x x + y y) + z z), without scaling against overflow or underflow.
inline double norm3(const double v[3])
{
    const double x = v[0];
    const double y = v[1];
    const double z = v[2];
    return std::sqrt((x * x + y * y) + z * z);
}

// result = the cross-product matrix of v, column-major (row r, column c at
// 3c + r), so that result * u == v x u. The diagonal holds positive zeros; the
// negated elements are sign flips, so a zero element of v gives -0.0 there.
inline void skew3(double result[9], const double v[3])
{
    assert(result + 9 <= v || v + 3 <= result);
    result[0] = 0.0;
    result[1] = v[2];
    result[2] = -v[1];
    result[3] = -v[2];
    result[4] = 0.0;
    result[5] = v[0];
    result[6] = v[1];
    result[7] = -v[0];
    result[8] = 0.0;
}

}  // namespace quenmir
