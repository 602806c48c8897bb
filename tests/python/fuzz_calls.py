"""Random calls of the compiled functions (the toolkit's too) through the Python layer, for a
bounded time: valid calls changed at random (classes, shapes, memory layouts,
lengths, counts, values, argument counts, keywords), and short solves of the
compiled solver with random options. Every call must either return outputs
of the documented sizes or raise TypeError or ValueError with a quenmir (or,
for the solver, chain) identifier, and must leave its inputs as they were. A crash of the
interpreter fails the run by itself.

    /usr/bin/python3 tests/python/fuzz_calls.py [--seconds S] [--seed K]
"""
import argparse
import sys
import time
import warnings

import numpy as np
import scipy.sparse

import quenmir

ODD = [None, "x", [1.0, 2.0], {}, object(), True, 1 + 2j, 10 ** 40, -(10 ** 400), np.int64(3),
       np.float32(2.0), np.array([], dtype=object)]
SPECIAL = [0.0, -0.0, np.nan, np.inf, -np.inf, 1e308, -1e308, 5e-324, 2.0 ** 31, -2.0 ** 31 - 1, 0.5, -1.0,
           51130563.0, 51130564.0]


def solve(*call):
    """The solver's binding: 16 fields, the target, then the options (a dict,
    as quenmir.solve_elastic always passes it)."""
    options = call[17] if len(call) > 17 and isinstance(call[17], dict) else {"maxSteps": 3, "verbose": 0}
    return quenmir._quenmir.solve_elastic(tuple(call[:16]), call[16] if len(call) > 16 else None, options, None)


SOLVER_OPTIONS = [name for name, _, _ in quenmir.solver_options()] + ["kapa", "linearSolver", 3]
WORDS = ["joints", "trust-region", "direct", "line-search", ""]


def solver_options(rng):
    """A few options, valid or not, and always a small step budget."""
    options = {"maxSteps": int(rng.integers(0, 6)), "verbose": 0}
    for _ in range(int(rng.integers(0, 4))):
        name = SOLVER_OPTIONS[rng.integers(len(SOLVER_OPTIONS))]
        pick = rng.integers(4)
        value = (SPECIAL[rng.integers(len(SPECIAL))] if pick == 0 else ODD[rng.integers(len(ODD))] if pick == 1
                 else WORDS[rng.integers(len(WORDS))] if pick == 2 else rng.standard_normal(int(rng.integers(0, 30))))
        if name not in ("maxSteps", "verbose", "stageSteps"):
            options[name] = value
    return options


def valid_call(rng):
    n = int(rng.choice([1, 2, 3, 4, 5, 7, 9, 16]))
    chain = quenmir.Chain.build(n)
    inputs = list(chain.inputs())
    kind = rng.integers(9)
    if kind == 4:
        return solve, [n] + inputs[3:] + [chain.anchorTarget + 0.1 * rng.standard_normal(3), solver_options(rng)]
    if kind == 5:
        return quenmir._quenmir.chain_build, [float(n), 1.0, 0.05, 1.0, 0.35]
    if kind == 6:
        s = np.linspace(0.0, 1.0, n + 1)
        points = np.ravel(np.stack([np.cos(s), np.sin(s), s * s]), order="F")
        return quenmir._quenmir.chain_from_curve, [points, 0.05, None, None, 0.1 * np.arange(n), None, None]
    if kind == 7:
        return quenmir._quenmir.contact_energy, inputs
    if kind == 8:
        return (quenmir._quenmir.chain_prestress if rng.integers(2) else quenmir._quenmir.kkt_check), inputs + [1.0]
    if kind == 0:
        return quenmir.evaluate, inputs
    if kind == 1:
        return quenmir.lagrangian_hessian, inputs + [rng.standard_normal(6 * n + 3), float(rng.standard_normal())]
    if kind == 2:
        return quenmir.chain_step, [n] + inputs[5:13] + [rng.standard_normal(6 * n)]
    rhs = rng.standard_normal((9 * n + 6, int(rng.integers(1, 4))))
    call = inputs + [rng.standard_normal(6 * n + 3), 1.0, float(rng.uniform(0, 1)), 1e-12,
                     np.asfortranarray(rhs) if rng.integers(2) else rhs]
    if rng.integers(2):
        call.append(user_w(n, rng))
    return quenmir.kkt_solve, call


def user_w(n, rng):
    """A symmetric W inside the band (bodies at most 3 apart), csc with
    int32 or int64 indices, now and then with an entry off the band, one
    without its mirror, or in another sparse format."""
    size = 6 * n
    rows = rng.integers(size, size=4 * size)
    columns = np.clip(rows + rng.integers(-18, 19, size=rows.size), 0, size - 1)
    values = rng.standard_normal(rows.size)
    w = scipy.sparse.coo_matrix((values, (rows, columns)), shape=(size, size))
    w = (w + w.T + 10 * scipy.sparse.eye(size)).tocsc()
    fault = rng.integers(8)
    if fault == 0 and n > 4:
        w = (w + scipy.sparse.coo_matrix(([1.0, 1.0], ([0, size - 1], [size - 1, 0])), shape=(size, size))).tocsc()
    elif fault == 1:
        w = (w + scipy.sparse.coo_matrix(([1.0], ([size - 1], [0])), shape=(size, size))).tocsc()
    elif fault == 2:
        w = w.tocsr()
    elif fault == 3:
        w.indices, w.indptr = w.indices.astype(np.int64), w.indptr.astype(np.int64)
    elif fault == 4:
        w.indptr = w.indptr.copy()
        w.indptr[rng.integers(w.indptr.size)] += int(rng.integers(-3, 4))
    w.sort_indices()
    return w


def mutate(value, rng):
    """One random change of one argument."""
    choice = rng.integers(12)
    try:
        array = np.array(value, dtype=np.float64).reshape(-1) if np.ndim(value) < 2 else np.array(value, np.float64)
    except (TypeError, ValueError, OverflowError):
        array = np.zeros(3)
    if choice == 0:
        return ODD[rng.integers(len(ODD))]
    if choice == 1:
        return array.astype(rng.choice([np.int32, np.float32, np.complex128, bool, np.int8]))
    if choice == 2:
        return array[: rng.integers(array.size + 1)] if array.ndim == 1 else array.ravel()[:1]
    if choice == 3:
        return np.concatenate([array.ravel(), rng.standard_normal(rng.integers(1, 9))])
    if choice == 4:
        out = array.ravel().copy()
        if out.size:
            out[rng.integers(out.size)] = SPECIAL[rng.integers(len(SPECIAL))]
        return out
    if choice == 5:
        return SPECIAL[rng.integers(len(SPECIAL))]
    if choice == 6 and array.size % 3 == 0 and array.size:
        return array.reshape((3, -1), order="F") if rng.integers(2) else array.reshape(-1, 3)
    if choice == 7 and array.size % 7 == 0 and array.size:
        return np.ascontiguousarray(array.reshape((7, -1), order="F"))
    if choice == 8:
        return array.reshape((1,) * int(rng.integers(1, 4)) + array.shape)
    if choice == 9 and array.ndim == 1 and array.size:
        return scipy.sparse.csc_matrix(array.reshape(1, -1))
    if choice == 10:
        wide = np.zeros(2 * array.size)
        wide[::2] = array.ravel()
        return wide[::2]
    return array.astype(">f8")


def snapshot(values):
    return [np.array(v, copy=True) if isinstance(v, np.ndarray)
            else [np.array(a, copy=True) for a in (v.data, v.indices, v.indptr)] if scipy.sparse.issparse(v)
            and hasattr(v, "indptr") else v for v in values]


def same(before, after):
    for a, b in zip(before, after):
        if isinstance(b, np.ndarray) and not np.array_equal(a, b, equal_nan=a.dtype.kind in "fc"):
            return False
        if scipy.sparse.issparse(b) and hasattr(b, "indptr") and not all(
                np.array_equal(x, y, equal_nan=x.dtype.kind in "fc") for x, y in zip(a, (b.data, b.indices, b.indptr))):
            return False
    return True


def huge_count(value):
    """A first element that would ask chain_build for more than 10^4 bodies."""
    try:
        first = np.ravel(np.asarray(value, dtype=np.float64))[:1]
    except (TypeError, ValueError, OverflowError):
        return False
    return first.size == 1 and abs(first[0]) > 1e4


def check_outputs(function, call, result):
    toolkit = quenmir._quenmir
    if function is solve:
        fields, info, end = result
        n = int(call[0])
        assert fields["bodyPose"].size == 7 * n and info["status"] in quenmir.solve.STATUSES and isinstance(end, str)
        assert info["multipliers"].size in (0, 3 * n + 6) and info["converged"] == (info["status"] == "converged")
    elif function is toolkit.chain_build:
        assert result["axisA"].shape == (3, result["bodyCount"])
    elif function is toolkit.chain_from_curve:
        fields, translation, kinks = result
        assert fields["bodyPose"].shape == (7, fields["bodyCount"]) and translation.shape == (3,)
    elif function is toolkit.contact_energy:
        assert isinstance(result, float)
    elif function is toolkit.chain_prestress:
        assert len(result) == 5 and result[0].shape == result[1].shape == result[2].shape
    elif function is toolkit.kkt_check:
        assert set(result) == {"hard", "dual", "dualRelative", "energy", "multipliers"}
    elif function is quenmir.chain_step:
        assert len(result) == 8
    elif function is quenmir.kkt_solve:
        dq, y, inertia, backward, report = result
        n = dq.shape[0] // 6
        assert y.shape[0] == 3 * n + 6 and dq.shape[1:] == y.shape[1:] and inertia.shape == (3,)
        assert backward.size == (dq.shape[1] if dq.ndim == 2 else 1) and len(report) == 6
        assert np.all(np.isnan(inertia)) if report["fallback"] else inertia.sum() == 9 * n + 6
    elif function is quenmir.evaluate:
        c, G, g = result
        assert G.shape == (g.size, c.size) and G.nnz == 7 * g.size - 9 and G.has_canonical_format
    else:
        assert result.shape[0] == result.shape[1] and result.has_canonical_format


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    options = parser.parse_args()
    rng = np.random.default_rng(options.seed)
    warnings.simplefilter("ignore")  # casts of NaN and complex values made on purpose
    calls = refused = 0
    deadline = time.monotonic() + options.seconds
    while time.monotonic() < deadline:
        function, call = valid_call(rng)
        for _ in range(int(rng.integers(0, 4))):
            position = int(rng.integers(len(call)))
            call[position] = mutate(call[position], rng)
        if rng.integers(10) == 0:
            call = call[: rng.integers(len(call) + 2)] if rng.integers(2) else call + [1.0]
        for value in call:
            if isinstance(value, np.ndarray) and rng.integers(2):
                value.flags.writeable = False
        if function is quenmir._quenmir.chain_build and call and huge_count(call[0]):
            continue  # a valid chain of millions of bodies: memory, not a fault to find
        before = snapshot(call)
        calls += 1
        try:
            result = function(*call)
        except (TypeError, ValueError) as error:
            refused += 1
            prefix = "chain:" if function is solve else ("quenmir:", "chain:")
            if not getattr(error, "identifier", "").startswith(prefix) or not str(error):
                print("seed %d: refusal without identifier: %r" % (options.seed, error), file=sys.stderr)
                return 1
        else:
            check_outputs(function, call, result)
        if not same(before, call):
            print("seed %d: an input changed in call %d" % (options.seed, calls), file=sys.stderr)
            return 1
    print("fuzz_calls: seed %d, %.0f s, %d calls, %d refused, %d accepted"
          % (options.seed, options.seconds, calls, refused, calls - refused))
    return 0


if __name__ == "__main__":
    sys.exit(main())
