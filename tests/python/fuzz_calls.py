"""Random calls of the compiled functions through the Python layer, for a
bounded time: valid calls changed at random (classes, shapes, memory layouts,
lengths, counts, values, argument counts, keywords). Every call must either
return outputs of the documented sizes or raise TypeError or ValueError with
a quenmir identifier, and must leave its inputs as they were. A crash of the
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


def valid_call(rng):
    n = int(rng.choice([1, 2, 3, 4, 5, 7, 9, 16]))
    chain = quenmir.Chain.build(n)
    inputs = list(chain.inputs())
    kind = rng.integers(3)
    if kind == 0:
        return quenmir.evaluate, inputs
    if kind == 1:
        return quenmir.lagrangian_hessian, inputs + [rng.standard_normal(6 * n + 3), float(rng.standard_normal())]
    return quenmir.chain_step, [n] + inputs[5:13] + [rng.standard_normal(6 * n)]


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
    return [np.array(v, copy=True) if isinstance(v, np.ndarray) else v for v in values]


def same(before, after):
    for a, b in zip(before, after):
        if isinstance(b, np.ndarray) and not np.array_equal(a, b, equal_nan=a.dtype.kind in "fc"):
            return False
    return True


def check_outputs(function, call, result):
    if function is quenmir.chain_step:
        assert len(result) == 8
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
        before = snapshot(call)
        calls += 1
        try:
            result = function(*call)
        except (TypeError, ValueError) as error:
            refused += 1
            if not getattr(error, "identifier", "").startswith("quenmir:") or not str(error):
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
