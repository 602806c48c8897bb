// A chain along a helix, built and solved with the compiled
// solver alone (no Octave, no Python): the C++ core's toolkit and solver
// layers, linked as any program would link them. The answer is checked apart
// from the solver, from the evaluation's own outputs.
//
//   curve_chain [bodies]     (default 400; exits 1 when the check fails)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "solver/chain_from_curve.h"
#include "solver/equilibrium_check.h"
#include "solver/solve_elastic.h"

int main(int argc, char** argv)
{
    const int bodies = argc > 1 ? std::atoi(argv[1]) : 400;

    // A helix of radius 1 and rise 0.25 a radian, 0.02 rad a body, from the
    // free end to the clamped end.
    std::vector<double> points;
    double length = 0;
    for (int j = 0; j <= bodies; ++j) {
        const double s = 0.02 * j;
        points.insert(points.end(), {std::cos(s), std::sin(s), 0.25 * s});
        if (j > 0) {
            length += std::hypot(std::hypot(points[3 * j] - points[3 * j - 3], points[3 * j + 1] - points[3 * j - 2]),
                                 points[3 * j + 2] - points[3 * j - 1]);
        }
    }
    const quenmir::CurveOptions curve;  // frames by parallel transport, contact on the curve's scale
    const quenmir::ToolkitFault fault = quenmir::curveFault("curve_chain", points.data(), bodies + 1, curve);
    if (fault) {
        std::fprintf(stderr, "%s\n", fault.message);
        return 1;
    }
    quenmir::CurveChain built = quenmir::chainFromCurve(points.data(), bodies + 1, curve);
    quenmir::Chain& chain = built.chain;
    std::printf("%d bodies, moved by (%.3f, %.3f, %.3f) to put the clamp at the origin, %zu kinks\n",
                chain.bodyCount, built.translation[0], built.translation[1], built.translation[2],
                built.kinks.size());

    // As built the springs are at rest; the contact energy still pushes.
    const double kappa = 1;
    const quenmir::EquilibriumCheck asBuilt = quenmir::checkEquilibrium(chain, kappa);
    std::printf("as built: |c_hard| = %.1e, dual residual %.1e (the contact pushes)\n", asBuilt.hard,
                asBuilt.dualRelative);

    // The tip moved by 5% of the length, solved.
    const double target[3] = {chain.anchorTarget[0] + 0.05 * length, chain.anchorTarget[1], chain.anchorTarget[2]};
    quenmir::Options options;
    options.kappa = kappa;
    options.verbose = 0;
    const quenmir::Summary summary = quenmir::solveElastic(chain, target, options);
    std::printf("%s\n", summary.message.c_str());

    // Checked apart from the solver.
    const quenmir::EquilibriumCheck check = quenmir::checkEquilibrium(chain, kappa);
    const double tip = std::hypot(std::hypot(chain.contactSiteB[0] - target[0], chain.contactSiteB[1] - target[1]),
                                  chain.contactSiteB[2] - target[2]);
    std::printf("|c_hard| = %.1e, dual residual %.1e, tip %.1e from the target\n", check.hard, check.dualRelative,
                tip);
    const bool good = summary.converged && check.hard < 1e-9 && check.dualRelative < 1e-8 && tip < 1e-9;
    return good ? 0 : 1;
}
