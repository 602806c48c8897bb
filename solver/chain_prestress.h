// chain_prestress: the rest angles shifted by the least amount for which the
// chain, as it stands, is in equilibrium under bend springs of stiffness
// kappa, its contact energy and its hard constraints (the Octave toolbox's
// chain_prestress and Python's Chain.prestress are thin calls of this):
//
//     kappa G_bend c_bend + g + G_bend z_bend + G_h y = 0,   |(z_bend, y)| least,
//
// z = A' x with (A A') x = -grad, A = [G_bend, G_h]; the shift of the rest
// angles is z_bend / kappa (added to the bend residuals, so taken from the
// rest angles), y the hard constraints' multipliers (elastic_problem.h's
// order: every link's joint gaps, the clamp's six, the anchor's three). The
// solve is the banded KKT factorisation of [W, G_h; G_h', -I] with W =
// G_bend G_bend', whose first block row is (W + G_h G_h') x = -grad.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain_model.h"
#include "solver/toolkit_fault.h"

namespace quenmir {

struct Prestress {
    std::vector<double> restAngleA, restAngleB, restAngleC;  // the new rest angles, N - 1 each
    std::vector<double> multipliers;                          // y, 3N + 6
    // Rest angles outside 0 .. pi: there the spring pulls its (unsigned)
    // angle to 0 or pi, where the energy has a kink; the hosts warn
    // (chain:restAngleRange) with these.
    std::int32_t outsideCount = 0;
    double lowest = 0, highest = 0;  // over all rest angles
    double backwardError = 0;        // of the KKT solve
    // |grad + G_bend z_bend + G_h y|_inf / |grad|_inf: 0 up to rounding when
    // the springs can balance the forces. Where they cannot (a link whose
    // three bend axes give it no first-order stiffness about some direction,
    // as along parallel-transported frames, which never twist), the least
    // squares answer leaves this large; the hosts warn
    // (chain:prestressImbalance) above prestressImbalanceLimit.
    double imbalance = 0;
};
inline constexpr double prestressImbalanceLimit = 1e-8;

// "" or the refusal of kappa (a real finite number > 0) or of a chain of more
// than maxKktBodyCount bodies; caller names the host function.
ToolkitFault prestressFault(const char* caller, std::int32_t bodyCount, double kappa);

Prestress prestressChain(const Chain& chain, double kappa);

}  // namespace quenmir
