"""quenmir: the constraints of a chain of N rigid bodies with their exact
sparse derivatives, the Hessian of the Lagrangian, the chain's exact
motion and the Newton step's KKT solve, compiled from the same C++ core as the Octave modules, over NumPy
arrays and scipy.sparse matrices.

    evaluate(18 inputs) -> (c, G, g)         residuals, gradient, contact gradient
    lagrangian_hessian(18 inputs, lambda, energyWeight) -> H
    chain_step(bodyCount, 8 body arrays, dq) -> the 8 arrays moved
    kkt_solve(18 inputs, lambda, kappa, tau, delta, rhs, W=None)
        -> (dq, y, inertia, backwardError, report)   K [dq; y] = rhs, K's inertia
    solve_elastic(chain, target, **options) -> (chain, result)
                                              the compiled Newton-KKT solver (also chain.solve)
    solver_options()                          its options: (name, default, help)
    Chain                                     the chain's fields, build, from_curve, check, prestress, kkt_check
    chain_columns(N)                          the residuals by kind (0-based)
"""
from ._quenmir import version as __version__
from ._quenmir import evaluate, lagrangian_hessian, chain_step, kkt_solve
from .chain import (Chain, ChainError, Columns, PrestressImbalanceWarning, RestAngleKinkWarning,
                    RestAngleRangeWarning, chain_columns)
from .solve import SolveResult, SolverWarning, solve_elastic, solver_options

__all__ = ["evaluate", "lagrangian_hessian", "chain_step", "kkt_solve", "Chain", "ChainError", "Columns",
           "PrestressImbalanceWarning", "RestAngleKinkWarning", "RestAngleRangeWarning", "chain_columns",
           "solve_elastic", "solver_options", "SolveResult", "SolverWarning"]
