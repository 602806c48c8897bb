"""The compiled Newton-KKT solver of the elastic chain, from Python: the same
solve, options, statuses and record as Octave's solve_elastic_newton.

    chain, result = quenmir.solve_elastic(chain, target, **options)
    chain, result = chain.solve(target, **options)

The solve runs in C++ without the GIL, which it takes back once per Newton
step only to look for Ctrl-C and to call `callback` (and the progress
display). Ctrl-C ends the solve cleanly: status 'interrupted', the chain at
the last accepted pose. Independent solves share nothing, so a thread pool
of them scales with the cores (docs/parallel.md).

Every end other than 'converged' is reported by warnings.warn with a
SolverWarning whose .status is the status (also in result.status); turn
them into exceptions with warnings.simplefilter("error", quenmir.SolverWarning)
or silence them with "ignore"."""
import sys
import warnings

import numpy as np

from . import _quenmir
from .chain import ARRAY_FIELDS, Chain, _shapes

STATUSES = ("converged", "stalled", "stepLimit", "unreachable", "noFreedom", "nonFinite", "interrupted", "saddle")


class SolverWarning(UserWarning):
    """A solve that ended other than converged; .status names the end (the
    Octave warning chain:<status>)."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


class SolveResult:
    """What a solve reports, the fields of Octave's info struct:

    status, message, converged, iterations, inertia, tolerance,
    multipliers (y in the order of chain_columns(N).hard), seconds (a dict:
    evaluation, factorisation, linear, step, total), counts (a dict:
    newtonSteps, trialSteps, trialPoses, factorisations, fallbacks,
    leastSquares, evaluations), unstableDirections (at a saddle end), the per-stage records steps,
    reasons, fractions, and the iteration log (one entry per evaluated
    pose): stage, energy, merit, hardNorm, dualNorm, kkt, stepLength, tau,
    correction, meritChange; snaps (opts mode 'path': a list of dicts
    fraction, energyJump, body, the body counted from 0) and path (a dict:
    fraction (K), force (3 x K, the anchor's force on the tip), energy (K)).
    Arrays are NumPy arrays; reasons a list."""

    FIELDS = ("status", "message", "converged", "iterations", "inertia", "tolerance", "multipliers", "seconds",
              "counts", "unstableDirections", "steps", "reasons", "fractions", "stage", "energy", "merit", "hardNorm", "dualNorm", "kkt",
              "stepLength", "tau", "correction", "meritChange", "snaps", "path")

    def __init__(self, fields):
        for name in self.FIELDS:
            setattr(self, name, fields[name])

    def fields(self):
        return {name: getattr(self, name) for name in self.FIELDS}

    def __repr__(self):
        return "SolveResult(status=%r, iterations=%r, message=%r)" % (self.status, self.iterations, self.message)


def solver_options():
    """The solver's options: a list of (name, default, help) from the core's
    one table, the same that Octave's help lists."""
    return _quenmir.solver_options()


class _Progress:
    """The core's progress text (verbose 1: a line once the solve has run
    about 2 s, then every few seconds; verbose 2: a line per Newton step):
    at verbose 1 a tqdm bar over the move where tqdm is installed and the
    output is sys.stderr, plain lines otherwise."""

    def __init__(self, out):
        self.out = out
        self.bar = None
        self.plain = out is not sys.stderr

    def __call__(self, record):
        line = record["line"]
        if not line:
            return
        if record["verbose"] == 1 and not self.plain and self.bar is None:
            try:
                from tqdm import tqdm
                self.bar = tqdm(total=100, bar_format="{bar:20}| {desc}", leave=False, file=self.out)
            except ImportError:
                self.plain = True
        if self.bar is not None:
            self.bar.n = round(100 * record["fraction"], 1)
            self.bar.set_description_str(line.strip(), refresh=True)
        else:
            self.out.write(line)
            self.out.flush()

    def close(self, end):
        if self.bar is not None:
            self.bar.close()
        if end:
            self.out.write(end)
            self.out.flush()


def solve_elastic(chain, target, callback=None, progress=None, **options):
    """(chain, result): the resting shape of the elastic chain with its
    anchor at target (3 values), by the compiled Newton-KKT solver. The
    given chain is not changed.

    options are the solver's (quenmir.solver_options() lists them with
    their defaults, and help(quenmir.solve_elastic_options) too); an
    unknown name or a bad value raises ValueError (TypeError for a wrong
    type) with the same text as Octave. verbose (1 by default) shows the
    progress of solves longer than about 2 s; 2 a line per Newton step;
    0 nothing. callback, when given, is called once per Newton step with a
    dict (iteration, stage, fraction, energy, merit, kkt, hardNorm,
    dualNorm, stepLength, tau, elapsed, line) and ends the solve with
    status 'interrupted' when it returns True. progress, a file, receives
    the progress lines in place of sys.stderr (no bar then)."""
    return _solve(chain, target, callback, progress, options, 3)


def _solve(chain, target, callback, progress, options, stacklevel):
    """solve_elastic, its warning raised `stacklevel` frames up (the caller's line)."""
    if not isinstance(chain, Chain):
        raise TypeError("solve_elastic: the first argument (chain) must be a quenmir.Chain, got %s"
                        % type(chain).__name__)
    n = chain.check("solve_elastic")
    if callback is not None and not callable(callback):
        raise TypeError("solve_elastic: callback must be callable, got %s" % type(callback).__name__)
    display = _Progress(progress if progress is not None else sys.stderr)

    def monitor(record):
        display(record)
        return bool(callback(record)) if callback is not None else False

    target = np.asarray(target)
    if target.dtype.kind in "iub":
        target = target.astype(float)
    end = ""
    try:
        fields, info, end = _quenmir.solve_elastic((n,) + chain.inputs()[3:], target, options, monitor)
    finally:
        display.close(end)
    shapes = _shapes(n)
    moved = chain.replace(**{name: np.reshape(fields[name], shapes[name][0], order="F") for name in ARRAY_FIELDS},
                          contactStrength=float(fields["contactStrength"]))
    result = SolveResult(info)
    if result.status != "converged":
        warnings.warn(SolverWarning("solve_elastic: " + result.message, result.status), stacklevel=stacklevel)
    return moved, result
