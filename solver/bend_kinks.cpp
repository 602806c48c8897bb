#include "solver/bend_kinks.h"

#include <cstdio>

namespace quenmir {

std::size_t bendKinks(const Chain& chain, const ElasticPose& pose, char* note, std::size_t size)
{
    const double pi = 3.141592653589793;
    const char* names[3] = {"A", "C", "B"};  // the bend columns of a link: axisA, axisC, axisB
    std::size_t count = 0;
    std::int32_t first = -1;
    double firstRest = 0;
    for (std::int32_t k = 0; k < bendCount(chain.bodyCount); ++k) {
        const std::int32_t link = k / 3;
        const int kind = k % 3;
        const double rest = kind == 0 ? chain.restAngleA[link] : kind == 1 ? chain.restAngleC[link]
                                                                           : chain.restAngleB[link];
        const double theta = pose.bend[k] + rest;
        if ((theta < 1e-4 && rest < 0) || (theta > pi - 1e-4 && rest > pi)) {
            if (count == 0) {
                first = k;
                firstRest = rest;
            }
            ++count;
        }
    }
    if (size > 0) {
        note[0] = '\0';
    }
    if (count == 0) {
        return 0;
    }
    const std::int32_t body = first / 3 + 1;
    const char* axis = names[first % 3];
    std::snprintf(note, size,
                  "%zu bend angle%s reached the end of %s range 0 .. pi, where the rest angle lies beyond it "
                  "(the first: axis %s of bodies %d and %d, restAngle%s(%d) = %.3g), so the energy has a kink "
                  "there, not a smooth minimum",
                  count, count == 1 ? "" : "s", count == 1 ? "its" : "their", axis, body, body + 1, axis, body,
                  firstRest);
    return count;
}

}  // namespace quenmir
