"""The elastic chain solved by Newton's method on its KKT system, over the
compiled functions, and drawn with matplotlib.

The chain's bend residuals become springs of energy kappa/2 |c_bend|^2, added
to the contact energy E; the joint gaps, the clamp and the anchor (c_hard)
are held exactly. The anchor target is moved away from where the built chain
puts its tip, and each Newton step solves

    [ W     G_h ] [ dq ]     [ kappa G_bend c_bend + g ]
    [ G_h'   0  ] [ y  ] = - [ c_hard                  ],

    W = kappa G_bend G_bend' + H(lambda),  lambda_bend = kappa c_bend,  lambda_hard = y,

with G, g from quenmir.evaluate and the move from quenmir.chain_step. The
system is assembled, factored and solved by quenmir.kkt_solve (W from the
chain and the multipliers, H the Hessian of the Lagrangian), which reports
K's inertia too: [6N, 3N+6, 0] says the step is a descent direction on the
constraints' tangent space. The coordinates are those of the step itself,
so the exact Hessian of the Lagrangian is the Newton matrix, and full steps
converge quadratically from a start this close. A globalised solver (line
search, inertia correction) is the Octave toolbox's solve_elastic_newton.

    /usr/bin/python3 examples/python/elastic_chain.py [--bodies N] [--move D] [--picture FILE]
"""
import argparse
import sys

import numpy as np
import scipy.sparse
import scipy.sparse.linalg

import quenmir


def solve(chain, kappa, steps=12, tolerance=1e-10, say=print):
    """Newton-KKT steps from `chain`; returns the chain and the multipliers y
    of the hard constraints (order of chain_columns(N).hard)."""
    n = chain.bodyCount
    cols = quenmir.chain_columns(n)
    m = cols.hard.size
    y = np.zeros(m)
    for k in range(steps):
        c, G, g = chain.constraints()
        Gb, Gh = G[:, cols.bend], G[:, cols.hard]
        grad = kappa * (Gb @ c[cols.bend]) + g
        dual, primal = np.linalg.norm(grad + Gh @ y), np.linalg.norm(c[cols.hard])
        line = "step %2d: energy %.12f  |grad + G_h y| = %.1e  |c_hard| = %.1e" \
            % (k, energy(chain, c, cols, kappa), dual, primal)
        if dual < tolerance and primal < tolerance:
            say(line)
            break
        multipliers = np.zeros(6 * n + 3)
        multipliers[cols.bend] = kappa * c[cols.bend]  # the springs enter as multipliers ...
        multipliers[cols.hard] = y                      # ... and kappa G_bend G_bend' is added by kkt_solve
        dq, y, inertia, backward, _ = chain.kkt_solve(multipliers, kappa, 0.0, 0.0,
                                                      -np.concatenate([grad, c[cols.hard]]))
        say("%s  inertia %s  backward error %.0e" % (line, inertia.astype(int).tolist(), backward[0]))
        chain = chain.step(dq)
    return chain, y


def energy(chain, c, cols, kappa):
    return kappa / 2 * float(c[cols.bend] @ c[cols.bend]) + chain.contact_energy()


def independent_check(chain, kappa):
    """|c_hard| and the least-squares dual residual min_y |grad + G_h y|,
    both from quenmir's outputs alone, not from the solver's multipliers."""
    cols = quenmir.chain_columns(chain.bodyCount)
    c, G, g = chain.constraints()
    Gh = G[:, cols.hard]
    grad = kappa * (G[:, cols.bend] @ c[cols.bend]) + g
    y = scipy.sparse.linalg.spsolve((Gh.T @ Gh).tocsc(), -(Gh.T @ grad))
    return np.linalg.norm(c[cols.hard]), np.linalg.norm(grad + Gh @ y)


def draw(start, solved, picture):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure = plt.figure(figsize=(7, 6))
    axes = figure.add_subplot(projection="3d")
    for chain, style, label in ((start, "o--", "built"), (solved, "o-", "at equilibrium")):
        # The tip, then every origin and the joint after it, the clamped origin last.
        points = [chain.contactSiteB[:, 0]]
        for b in range(chain.bodyCount):
            points.append(chain.bodyPose[:3, b])
            if b + 1 < chain.bodyCount:
                points.append(chain.bodyPose[:3, b] + chain.distalOffset[:, b])
        axes.plot(*np.array(points).T, style, markersize=2.5, label=label)
    axes.scatter(*solved.anchorTarget, color="red", s=40, label="anchor target")
    axes.scatter(0, 0, 0, color="black", marker="s", s=40, label="clamp")
    axes.set_xlabel("x")
    axes.set_ylabel("y")
    axes.set_zlabel("z")
    axes.set_title("Elastic chain of %d bodies: the tip moved, Newton-KKT" % solved.bodyCount)
    axes.legend(loc="upper left")
    figure.tight_layout()
    figure.savefig(picture, dpi=110)
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[0].split()))
    parser.add_argument("--bodies", type=int, default=20)
    parser.add_argument("--move", type=float, default=0.2, help="how far the anchor target moves along x, y, z")
    parser.add_argument("--kappa", type=float, default=1.0)
    parser.add_argument("--picture", default="elastic_chain.png")
    options = parser.parse_args(argv)

    start = quenmir.Chain.build(options.bodies, contactStrength=0.02, contactWidth=1.5)
    start.anchorTarget = start.anchorTarget + options.move  # where the tip should go
    solved, y = solve(start, options.kappa)
    hard, dual = independent_check(solved, options.kappa)
    print("checked apart from the solver: |c_hard| = %.1e, least-squares dual residual = %.1e" % (hard, dual))
    draw(start, solved, options.picture)
    print("picture in %s" % options.picture)
    return 0 if hard < 1e-9 and dual < 1e-9 else 1


if __name__ == "__main__":
    sys.exit(main())
