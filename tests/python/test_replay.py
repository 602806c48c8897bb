"""The Python module returns bit for bit what the C++ core returns: the cases
the core recorded for the Octave suite (so Python and Octave agree on the same
inputs), and the golden digests of the core's own guard, reproduced here from
the same seeded chains."""
import math
import os
import re

import numpy as np
import pytest
import scipy.sparse

import quenmir
from conftest import SOURCE_DIR, bits, read_only

# Inputs read as 3 (7) numbers per body, by position.
THREES = (5, 6, 7, 8, 9, 10, 11)
POSE = 12


def shaped(inputs, bodies, layout):
    """The recorded flat inputs, read-only, per-body arrays of exactly 3N
    (7N) doubles given as 3 x N Fortran arrays ('columns') or N x 3 C arrays
    ('rows'); both are read in place."""
    out = []
    for position, flat in enumerate(inputs):
        width = 7 if position == POSE else 3 if position in THREES else 0
        array = flat
        if width and layout != "flat" and flat.size == width * bodies and bodies != width:
            array = flat.reshape((width, bodies), order="F") if layout == "columns" else flat.reshape(bodies, width)
        out.append(read_only(array))
    return out


def assert_same_sparse(matrix, data, rows, starts, shape):
    assert isinstance(matrix, scipy.sparse.csc_matrix) and matrix.shape == shape
    assert matrix.indices.dtype == np.int32 and matrix.indptr.dtype == np.int32
    assert matrix.nnz == data.size, "the fixed pattern keeps every stored entry, zeros included"
    np.testing.assert_array_equal(bits(matrix.data), bits(data))
    np.testing.assert_array_equal(matrix.indices, rows.astype(np.int64))
    np.testing.assert_array_equal(matrix.indptr, starts.astype(np.int64))
    # The canonical flag is set by the module; SciPy's own check on a fresh
    # matrix over copies of the arrays must agree with it.
    fresh = scipy.sparse.csc_matrix((matrix.data.copy(), matrix.indices.copy(), matrix.indptr.copy()), shape=shape)
    assert matrix.has_canonical_format and fresh.has_canonical_format and fresh.has_sorted_indices


@pytest.mark.parametrize("layout", ["flat", "columns", "rows"])
def test_recorded_cases_replay_bit_for_bit(reference_cases, layout):
    assert [case["bodies"] for case in reference_cases] == [1, 2, 5, 50]
    for case in reference_cases:
        n = case["bodies"]
        inputs = shaped(case["inputs"], n, layout)
        before = [bits(a).copy() for a in inputs]
        c, G, g = quenmir.evaluate(*inputs)
        np.testing.assert_array_equal(bits(c), bits(case["constraintValues"]))
        np.testing.assert_array_equal(bits(g), bits(case["contactGradient"]))
        assert_same_sparse(G, case["pr"], case["ir"], case["jc"], (6 * n, 6 * n + 3))
        assert np.any((G.data == 0) & np.signbit(G.data)) and np.any(bits(G.data) == 0), \
            "stored zeros of both signs survive"

        H = quenmir.lagrangian_hessian(*inputs, read_only(case["lambda"]), read_only(case["energyWeight"]))
        assert_same_sparse(H, case["hessianPr"], case["hessianIr"], case["hessianJc"], (6 * n, 6 * n))

        step_inputs = shaped([case["stepInput%d" % k] for k in range(10)], n, "flat")
        moved = quenmir.chain_step(*step_inputs)
        assert len(moved) == 8
        for k, array in enumerate(moved):
            np.testing.assert_array_equal(bits(array), bits(case["stepOutput%d" % (k + 1)]))
        for array, was in zip(inputs, before):
            np.testing.assert_array_equal(bits(array), was)


def test_step_outputs_keep_the_shape_of_their_inputs(reference_cases):
    case = reference_cases[2]
    n = case["bodies"]
    flat = [case["stepInput%d" % k] for k in range(10)]
    for layout, shape_of in (("columns", lambda w: (w, n)), ("rows", lambda w: (n, w))):
        step = [flat[0]] + [read_only(a.reshape((len(a) // n, n), order="F") if layout == "columns"
                                      else a.reshape(n, len(a) // n)) for a in flat[1:9]] + [flat[9]]
        for k, array in enumerate(quenmir.chain_step(*step)):
            width = 7 if k == 7 else 3
            assert array.shape == shape_of(width)
            assert array.flags.f_contiguous if layout == "columns" else array.flags.c_contiguous
            body_order = array.ravel(order="F" if layout == "columns" else "C")
            np.testing.assert_array_equal(bits(body_order), bits(case["stepOutput%d" % (k + 1)]))


# ---- The golden digests of tests/core/golden_digest_test.cpp over the chains of golden_cases.h, read from there.

class SplitMix:
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def uniform(self, lo, hi):
        return lo + (hi - lo) * (float(self.next() >> 11) * 2.0 ** -53)

    def below(self, n):
        return self.next() % n


def golden_table():
    def source(name):
        with open(os.path.join(SOURCE_DIR, "tests", "core", name), encoding="utf-8") as file:
            return file.read()
    text = source("golden_digest_test.cpp")
    cases = [(int(n), twist, int(seed)) for n, twist, seed in
             re.findall(r"\{(\d+), Twist::(\w+), (\d+)\}",
                        source("golden_cases.h").split("kCases[] =")[1].split("};")[0])]
    recorded = [[int(h, 16) for h in row] for row in
                re.findall(r"\{(0x[0-9a-f]+)ULL, (0x[0-9a-f]+)ULL, (0x[0-9a-f]+)ULL, (0x[0-9a-f]+)ULL, "
                           r"(0x[0-9a-f]+)ULL\}", text.split("kRecorded[kCaseCount][5] =")[1])]
    assert len(cases) == len(recorded) == 31
    return list(zip(cases, recorded))


def golden_inputs(n, twist, seed):
    """The guard's buildCase: inputs 5 .. 17 with one spare element each."""
    rng = SplitMix(seed * 0x51ED270B27 + 77)
    lengths = [3 * n] * 7 + [7 * n, n - 1, n - 1, n - 1, 3, 6]
    arrays = [[rng.uniform(-2.0, 2.0) for _ in range(length + 1)] for length in lengths]
    strength, width = rng.uniform(0.2, 2.0), rng.uniform(1.0, 3.0)
    link = rng.below(n - 1) if n >= 2 else 0
    body = rng.below(n)
    at = lambda position: arrays[position - 5]
    axisA, axisB, axisC = at(5), at(6), at(7)
    if twist == "identicalAxes":
        for k in range(3):
            axisA[3 * link + 3 + k] = axisA[3 * link + k]
    elif twist == "oppositeAxes":
        for k in range(3):
            axisB[3 * link + 3 + k] = -axisB[3 * link + k]
    elif twist == "zeroAxis":
        for k in range(3):
            axisC[3 * body + k] = 0.0
    elif twist == "nearlyParallel":
        for i in range(n - 1):
            for k in range(3):
                axisA[3 * i + 3 + k] = axisA[3 * i + k] * (1.0 + 2.220446049250313e-16 * (k + 1) * (i % 3))
    elif twist == "notANumber":
        axisB[3 * body + 1] = math.nan
        at(12)[7 * body] = math.nan
        at(11)[0] = math.nan
        at(17)[4] = math.nan
        if n >= 2:
            at(13)[link] = math.nan
    elif twist == "infinite":
        axisA[3 * body] = math.inf
        at(8)[3 * link + 2] = -math.inf
        at(10)[0] = math.inf
        at(16)[1] = -math.inf
    elif twist == "zeroWidth":
        width = 0.0
    elif twist == "zeroStrength":
        strength = 0.0
    elif twist == "tinyWidth":
        width = 1e-3
    elif twist == "coincidentSites":
        for k in range(3):
            at(11)[9 + k] = at(10)[k]
    elif twist == "signedZeros":
        for position in (8, 9):
            at(position)[:] = [-0.0 if e % 2 else 0.0 for e in range(len(at(position)))]
        for k in range(3):
            at(11)[k] = at(12)[k]
            at(16)[k] = at(11)[k]
            at(17)[k] = -0.0 if k == 1 else 0.0
    elif twist == "hugeAndTiny":
        for k in range(3):
            axisA[3 * body + k] *= 1e154
            axisC[3 * link + k] *= 1e-160
            at(8)[3 * link + k] *= 1e300
            at(10)[3 * body + k] *= 1e-310
    else:
        assert twist == "none", twist
    return [n, 6 * n + 3, 6, strength, width] + [read_only(np.array(a)) for a in arrays]


def fnv1a(array):
    digest = 0xCBF29CE484222325
    for byte in np.ascontiguousarray(array).tobytes():
        digest = ((digest ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return digest


def test_golden_digests_of_the_core_reproduced():
    for (n, twist, seed), recorded in golden_table():
        c, G, g = quenmir.evaluate(*golden_inputs(n, twist, seed))
        got = [fnv1a(c), fnv1a(G.data), fnv1a(G.indices.astype(np.int64)), fnv1a(G.indptr.astype(np.int64)),
               fnv1a(g)]
        assert got == recorded, "N = %d (%s): digests %s" % (n, twist, [hex(d) for d in got])
