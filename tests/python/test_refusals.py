"""Every malformed call is refused before any output exists, as a TypeError
(the class of an input, the argument counts) or a ValueError (its values and
sizes), with the argument layer's message naming the input and an identifier;
the same calls made in Octave give the same text."""
import os
import subprocess

import numpy as np
import pytest
import scipy.sparse

import quenmir
from conftest import SOURCE_DIR

N = 5
CHAIN = quenmir.Chain.build(N)


def base(function):
    """A valid call of `function` for a chain of five bodies, as a list."""
    inputs = list(CHAIN.inputs())
    if function is quenmir.evaluate:
        return inputs
    if function is quenmir.lagrangian_hessian:
        return inputs + [np.ones(6 * N + 3), 1.0]
    if function is quenmir.kkt_solve:
        return inputs + [np.ones(6 * N + 3), 1.0, 0.0, 1e-12, np.zeros(9 * N + 6), scipy.sparse.eye(6 * N, format="csc")]
    return [N] + inputs[5:13] + [np.zeros(6 * N)]


def at(position, value):
    def change(call):
        call[position] = value(call[position]) if callable(value) else value
        return call
    return change


E, H, S, K = quenmir.evaluate, quenmir.lagrangian_hessian, quenmir.chain_step, quenmir.kkt_solve
KKT_COUNT = ("quenmir_kkt takes 23 or 24 inputs (quenmir's 18, lambda, kappa, tau, delta, rhs, and optionally W) and "
             "returns up to 5 outputs, got %d inputs and 5 outputs")


def sparse_w(rows, columns, values, size=6 * N):
    return scipy.sparse.csc_matrix((values, (rows, columns)), shape=(size, size))


def w_storage_beyond_its_entries(w):
    w = w.copy()
    w.indptr = w.indptr.copy()
    w.indptr[-1] += 1
    return w
def w_rows_out_of_order(w):
    """W with two stored rows of its first column swapped (the values swapped with them)."""
    w = scipy.sparse.csc_matrix(w + scipy.sparse.csc_matrix(([1.0, 1.0], ([1, 0], [0, 1])), shape=w.shape))
    w.indices, w.data = w.indices.copy(), w.data.copy()
    first = slice(w.indptr[0], w.indptr[1])
    w.indices[first], w.data[first] = w.indices[first][::-1].copy(), w.data[first][::-1].copy()
    return w


def w_with_indices(w, dtype):
    """W with its index arrays of another type, as SciPy never makes them."""
    w = w.copy()
    w.indices, w.indptr = w.indices.astype(dtype), w.indptr.astype(dtype)
    return w


HESSIAN_COUNT = ("quenmir_hessian takes 20 inputs (quenmir's 18, lambda, energyWeight) and returns 1 output, "
                 "got %d inputs and 1 output")
STEP_COUNT = ("quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, "
              "contactSiteA, contactSiteB, bodyPose, dq) and returns up to 8 outputs, got %d inputs and 8 outputs")

# quenmir's own count text ("Wrong number of parameters") stays Octave's; Python says more.
EVALUATE_COUNT = ("evaluate takes 18 inputs (bodyCount, constraintCount, linkStride, contactStrength, contactWidth, "
                  "axisA, axisB, axisC, distalOffset, proximalOffset, contactSiteA, contactSiteB, bodyPose, "
                  "restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections), got %d")

# (function, change of the valid call, error, identifier, message, the same call in Octave or None).
# In Octave x holds quenmir's 18 inputs, lam and w the Hessian's two, s the step's ten, k the KKT call's 24.
CASES = [
    (E, lambda c: c[:17], TypeError, "argumentCount", EVALUATE_COUNT % 17, None),
    (E, lambda c: c + [1.0], TypeError, "argumentCount", EVALUATE_COUNT % 19, None),
    (E, lambda c: [], TypeError, "argumentCount", EVALUATE_COUNT % 0, None),
    (E, at(5, lambda a: a.astype(np.int32)), TypeError, "badType",
     "input 5 (axisA) must be a real double array, got int32", "x{6} = int32(x{6}); [a, b, g] = quenmir(x{:});"),
    (E, at(6, lambda a: a + 0j), TypeError, "badType",
     "input 6 (axisB) must be a real double array, got a complex double array",
     "x{7} = complex(x{7}, 0); [a, b, g] = quenmir(x{:});"),
    (E, at(0, 5 + 1j), TypeError, "badType", "input 0 (bodyCount) must be a real double array, got a complex double array",
     "x{1} = 5 + 1i; [a, b, g] = quenmir(x{:});"),
    (E, at(10, lambda a: scipy.sparse.csc_matrix(a.reshape(3, N, order="F"))), TypeError, "badType",
     "input 10 (contactSiteA) must be a full double array, got a sparse double array",
     "x{11} = sparse(x{11}); [a, b, g] = quenmir(x{:});"),
    (E, at(12, lambda a: a.astype(np.float32)), TypeError, "badType",
     "input 12 (bodyPose) must be a real double array, got float32", None),
    (E, at(16, [0.0, 0.0, 0.0]), TypeError, "badType", "input 16 (anchorTarget) must be a real double array, got list",
     None),
    (E, at(4, None), TypeError, "badType", "input 4 (contactWidth) must be a real double array, got NoneType", None),
    (E, at(0, True), TypeError, "badType", "input 0 (bodyCount) must be a real double array, got bool", None),
    (E, at(2, "6"), TypeError, "badType", "input 2 (linkStride) must be a real double array, got str", None),
    (E, at(0, np.nan), ValueError, "badCount", "input 0 (bodyCount) must be a finite number, got NaN",
     "x{1} = NaN; [a, b, g] = quenmir(x{:});"),
    (E, at(2, -np.inf), ValueError, "badCount", "input 2 (linkStride) must be a finite number, got -Inf",
     "x{3} = -Inf; [a, b, g] = quenmir(x{:});"),
    (E, at(0, 10 ** 400), ValueError, "badCount", "input 0 (bodyCount) must be a finite number, got Inf", None),
    (E, at(1, -(10 ** 400)), ValueError, "badCount", "input 1 (constraintCount) must be a finite number, got -Inf",
     None),
    (E, at(0, 3e9), ValueError, "badCount", "input 0 (bodyCount) must lie within the 32-bit signed range, got 3000000000",
     "x{1} = 3e9; [a, b, g] = quenmir(x{:});"),
    (E, at(0, np.zeros(0)), ValueError, "badCount", "input 0 (bodyCount) must hold a number, got an empty array",
     "x{1} = []; [a, b, g] = quenmir(x{:});"),
    (E, at(0, 0), ValueError, "badCount", "input 0 (bodyCount) must be at least 1, got 0",
     "x{1} = 0; [a, b, g] = quenmir(x{:});"),
    (E, at(1, 32), ValueError, "badCount", "input 1 (constraintCount) must be 6*bodyCount+3 = 33, got 32",
     "x{2} = 32; [a, b, g] = quenmir(x{:});"),
    (E, at(2, 5.9), ValueError, "badCount", "input 2 (linkStride) must be 6, got 5",
     "x{3} = 5.9; [a, b, g] = quenmir(x{:});"),
    (E, at(4, np.zeros((0, 1))), ValueError, "tooShort", "input 4 (contactWidth) must hold a number, got an empty array",
     "x{5} = zeros(0, 1); [a, b, g] = quenmir(x{:});"),
    (E, at(5, lambda a: a[:12]), ValueError, "tooShort",
     "input 5 (axisA) must hold at least 15 doubles (3 per body), got 12",
     "x{6} = x{6}(1:12); [a, b, g] = quenmir(x{:});"),
    (E, at(17, lambda a: a[:5]), ValueError, "tooShort",
     "input 17 (clampDirections) must hold at least 6 doubles (two directions), got 5",
     "x{18} = x{18}(1:5); [a, b, g] = quenmir(x{:});"),
    # Shapes, which only Python has: refused after the layer accepted the counts.
    (E, at(5, np.zeros((6, N))), ValueError, "badShape", "input 5 (axisA) must be 3 x N, N x 3 or flat, got 6 x 5",
     None),
    (E, at(7, np.zeros((3, N, 1))), ValueError, "badShape", "input 7 (axisC) must have at most 2 axes, got 3 x 5 x 1",
     None),
    (E, at(13, np.zeros((2, 2))), ValueError, "badShape",
     "input 13 (restAngleA) must be a vector (at most one axis longer than 1), got 2 x 2", None),
    (E, at(16, np.zeros((1, 3, 2))), ValueError, "badShape",
     "input 16 (anchorTarget) must be a vector (at most one axis longer than 1), got 1 x 3 x 2", None),
    (E, at(17, np.zeros((3, 3))), ValueError, "badShape",
     "input 17 (clampDirections) is 3 x 3, which does not say whether its rows or its columns are the 3-vectors: "
     "pass it flat, x.ravel(order='F') if its columns are, x.ravel() if its rows are", None),
    (H, lambda c: c[:19], TypeError, "argumentCount", HESSIAN_COUNT % 19, "h = quenmir_hessian(x{:}, lam);"),
    (H, at(18, lambda a: a[:32]), ValueError, "badLength",
     "input 18 (lambda) must hold 6*bodyCount+3 = 33 doubles, got 32", "h = quenmir_hessian(x{:}, lam(1:32), w);"),
    (H, at(18, lambda a: a.astype(np.int64)), TypeError, "badType",
     "input 18 (lambda) must be a real double array, got int64", "h = quenmir_hessian(x{:}, int64(lam), w);"),
    (H, at(19, np.ones(2)), ValueError, "badLength", "input 19 (energyWeight) must be one double, got 2",
     "h = quenmir_hessian(x{:}, lam, [w w]);"),
    (H, at(0, 1e8), ValueError, "badCount",
     "input 0 (bodyCount) must be at most 51130563 (42 entries per body must fit a 32-bit count), got 100000000",
     "x{1} = 1e8; h = quenmir_hessian(x{:}, lam, w);"),
    (K, lambda c: c[:22], TypeError, "argumentCount", KKT_COUNT % 22, "[d, y, i, b, r] = quenmir_kkt(k{1:22});"),
    (K, lambda c: c + [1.0], TypeError, "argumentCount", KKT_COUNT % 25, "[d, y, i, b, r] = quenmir_kkt(k{:}, 1);"),
    (K, at(18, lambda a: a[:32]), ValueError, "badLength",
     "input 18 (lambda) must hold 6*bodyCount+3 = 33 doubles, got 32",
     "k{19} = k{19}(1:32); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(19, np.nan), ValueError, "badValue", "input 19 (kappa) must be a finite number, got NaN",
     "k{20} = NaN; [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(20, -1.0), ValueError, "badValue", "input 20 (tau) must be at least 0, got -1",
     "k{21} = -1; [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(20, np.ones(3)), ValueError, "badLength", "input 20 (tau) must be one double or two ([tau, tauJ]), got 3",
     "k{21} = [1 1 1]; [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(21, np.ones(2)), ValueError, "badLength", "input 21 (delta) must be one double, got 2",
     "k{22} = [1 1]; [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(20, np.ones(1, np.float32)), TypeError, "badType", "input 20 (tau) must be a real double array, got float32",
     None),
    (K, at(22, np.zeros(50)), ValueError, "badSize", "input 22 (rhs) must have 9*bodyCount+6 = 51 rows, got 50",
     "k{23} = zeros(50, 1); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(22, np.zeros((1, 51))), ValueError, "badSize", "input 22 (rhs) must have 9*bodyCount+6 = 51 rows, got 1",
     "k{23} = zeros(1, 51); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(22, np.zeros((51, 0))), ValueError, "badSize",
     "input 22 (rhs) must have at least one column of 51 doubles, got 0 doubles",
     "k{23} = zeros(51, 0); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(22, lambda a: scipy.sparse.csc_matrix(a.reshape(-1, 1))), TypeError, "badType",
     "input 22 (rhs) must be a full double array, got a sparse double array",
     "k{23} = sparse(k{23}); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, np.zeros((30, 30))), TypeError, "badType",
     "input 23 (W) must be a sparse double matrix, got a full double array",
     "k{24} = zeros(30); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, lambda w: w * 1j), TypeError, "badType",
     "input 23 (W) must be a sparse real double array, got a complex double array",
     "k{24} = k{24} * 1i; [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, scipy.sparse.csc_matrix((29, 29))), ValueError, "badSize",
     "input 23 (W) must be 6*bodyCount x 6*bodyCount = 30 x 30, got 29 x 29",
     "k{24} = sparse(29, 29); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, sparse_w([0, 24], [24, 0], [1.0, 1.0])), ValueError, "outsideBand",
     "input 23 (W) has an entry at (25, 1), between bodies 4 and 0: W may only couple bodies at most 3 apart "
     "(the chain's band)", "k{24} = sparse([1 25], [25 1], [1 1], 30, 30); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, sparse_w([0, 1], [1, 0], [1.0, 2.0])), ValueError, "notSymmetric",
     "input 23 (W) must be symmetric: the entry at (2, 1) is 2, at (1, 2) 1",
     "k{24} = sparse([1 2], [2 1], [1 2], 30, 30); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    (K, at(23, sparse_w([1], [0], [1.0])), ValueError, "notSymmetric",
     "input 23 (W) must be symmetric: the entry at (2, 1) is 1, at (1, 2) (not stored) 0",
     "k{24} = sparse(2, 1, 1, 30, 30); [d, y, i, b, r] = quenmir_kkt(k{:});"),
    # What only Python has: other sparse formats, storage that disagrees, shapes.
    (K, at(23, lambda w: w.tocsr()), TypeError, "badType",
     "input 23 (W) must be a scipy.sparse csc_matrix or csc_array (W.tocsc() makes one), got a csr_matrix", None),
    (K, at(23, lambda w: w.tocoo()), TypeError, "badType",
     "input 23 (W) must be a scipy.sparse csc_matrix or csc_array (W.tocsc() makes one), got a coo_matrix", None),
    (K, at(23, w_storage_beyond_its_entries), ValueError, "badStorage",
     "input 23 (W) has storage arrays (data, indices, indptr) that do not agree with each other or with its shape",
     None),
    (K, at(23, w_rows_out_of_order), ValueError, "badStorage", "input 23 (W) has row indices out of order in column 1",
     None),
    (K, at(23, lambda w: w_with_indices(w, np.int16)), TypeError, "badType",
     "input 23 (W) must have int32 or int64 indices and indptr (SciPy's index types), got int16 indices", None),
    (K, at(23, lambda w: w_with_indices(w, np.uint8)), TypeError, "badType",
     "input 23 (W) must have int32 or int64 indices and indptr (SciPy's index types), got uint8 indices", None),
    (K, at(23, lambda w: w_with_indices(w, np.uint64)), TypeError, "badType",
     "input 23 (W) must have int32 or int64 indices and indptr (SciPy's index types), got uint64 indices", None),
    (K, at(23, "W"), TypeError, "badType", "input 23 (W) must be a sparse real double array, got str", None),
    (K, at(22, np.zeros((51, 1, 1))), ValueError, "badShape", "input 22 (rhs) must have at most 2 axes, got 51 x 1 x 1",
     None),
    (S, lambda c: c[:9], TypeError, "argumentCount", STEP_COUNT % 9,
     "[o1, o2, o3, o4, o5, o6, o7, o8] = quenmir_step(s{1:9});"),
    (S, at(9, lambda a: a[:29]), ValueError, "badLength", "input 9 (dq) must hold 6*bodyCount = 30 doubles, got 29",
     "s{10} = s{10}(1:29); [o1, o2, o3, o4, o5, o6, o7, o8] = quenmir_step(s{:});"),
    (S, at(8, np.zeros(36)), ValueError, "badLength",
     "input 8 (bodyPose) must hold 7*bodyCount = 35 doubles, got 36",
     "s{9} = zeros(36, 1); [o1, o2, o3, o4, o5, o6, o7, o8] = quenmir_step(s{:});"),
    (S, at(0, -1), ValueError, "badCount", "input 0 (bodyCount) must be at least 1, got -1",
     "s{1} = -1; [o1, o2, o3, o4, o5, o6, o7, o8] = quenmir_step(s{:});"),
    (S, at(1, lambda a: a.astype(bool)), TypeError, "badType", "input 1 (axisA) must be a real double array, got bool_",
     None),
]


def refusal(function, change):
    with pytest.raises(Exception) as caught:
        function(*change(base(function)))
    return caught.value


@pytest.mark.parametrize("case", CASES, ids=lambda case: case[4][:60])
def test_refused_with_the_layers_message(case):
    function, change, error, identifier, message, _ = case
    refused = refusal(function, change)
    assert type(refused) is error
    assert str(refused) == message
    assert refused.identifier == "quenmir:" + identifier
    expected_position = int(message.split()[1]) if message.startswith("input ") else -1
    assert refused.position == expected_position


def test_numbers_count_as_one_double():
    call = base(E)
    reference = E(*call)[0]
    for counts in ((5, 33, 6), (5.0, 33.0, 6.0), (np.int64(5), np.int32(33), np.uint8(6)), (np.float64(5.9), 33, 6)):
        np.testing.assert_array_equal(E(*counts, *call[3:])[0], reference)


def test_vectors_take_any_shape_with_one_long_axis():
    call = base(E)
    reference = E(*call)[0]
    for shape in ((1, 1, N - 1), (N - 1, 1), (1, N - 1, 1, 1)):
        reshaped = list(call)
        reshaped[13] = call[13].reshape(shape)
        reshaped[16] = call[16].reshape((1, 3, 1))
        np.testing.assert_array_equal(E(*reshaped)[0], reference)
    strided = np.zeros((1, 2 * (N - 1), 1))
    strided[0, ::2, 0] = call[14]
    reshaped = list(call)
    reshaped[14] = strided[:, ::2, :]  # not contiguous: copied into order
    np.testing.assert_array_equal(E(*reshaped)[0], reference)


def test_evaluate_names_the_input_missing_among_keywords():
    call = base(E)
    names = ["axisA", "axisB", "axisC", "distalOffset", "proximalOffset", "contactSiteA", "contactSiteB", "bodyPose",
             "restAngleA", "restAngleB", "restAngleC", "anchorTarget", "clampDirections"]
    given = dict(zip(names, call[5:]))
    del given["bodyPose"]
    with pytest.raises(TypeError) as refused:
        E(*call[:5], **given)
    assert str(refused.value) == EVALUATE_COUNT % 17 + ", without input 12 (bodyPose)"
    assert refused.value.identifier == "quenmir:argumentCount" and refused.value.position == -1


def test_keywords_are_the_inputs_names():
    call = base(E)
    names = ["bodyCount", "constraintCount", "linkStride", "contactStrength", "contactWidth", "axisA", "axisB",
             "axisC", "distalOffset", "proximalOffset", "contactSiteA", "contactSiteB", "bodyPose", "restAngleA",
             "restAngleB", "restAngleC", "anchorTarget", "clampDirections"]
    c, G, g = E(*call[:5], **dict(zip(names[5:], call[5:])))
    np.testing.assert_array_equal(c, E(*call)[0])
    with pytest.raises(TypeError, match="^no input is named 'axisD'$"):
        E(*call[:17], axisD=call[17])
    with pytest.raises(TypeError, match=r"^input 5 \(axisA\) given twice$"):
        E(*call, axisA=call[5])


def test_octave_gives_the_same_messages(tmp_path):
    octave = os.environ.get("QUENMIR_OCTAVE_CLI")
    module = os.environ.get("QUENMIR_MODULE_DIR")
    if not octave or not module or not os.path.exists(os.path.join(module, "quenmir.mex")):
        pytest.skip("no Octave module in this build")
    shared = [case for case in CASES if case[5] is not None]
    script = tmp_path / "refusals.m"
    lines = [
        "addpath('%s'); addpath('%s');" % (module, os.path.join(SOURCE_DIR, "toolbox")),
        "chain = chain_build(%d); f = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', "
        "'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', 'restAngleB', 'restAngleC', "
        "'anchorTarget', 'clampDirections'};" % N,
        "base = [{%d, %d, 6, chain.contactStrength, chain.contactWidth}, cellfun(@(n) chain.(n), f, "
        "'UniformOutput', false)];" % (N, 6 * N + 3),
        "lam0 = ones(%d, 1); w0 = 1;" % (6 * N + 3),
        "base_step = [{%d}, base(6:13), {zeros(%d, 1)}];" % (N, 6 * N),
        "base_kkt = [base, {lam0, 1, 0, 1e-12, zeros(%d, 1), speye(%d)}];" % (9 * N + 6, 6 * N),
    ]
    for code in (case[5] for case in shared):
        lines.append("x = base; lam = lam0; w = w0; s = base_step; k = base_kkt;")
        lines.append("try, %s disp('accepted'); catch err, printf('%%s|%%s\\n', err.identifier, err.message); end"
                     % code)
    script.write_text("\n".join(lines) + "\n")
    run = subprocess.run([octave, "--no-history", "--no-window-system", "--norc", str(script)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    answers = run.stdout.strip().split("\n")
    assert len(answers) == len(shared), run.stdout
    for case, answer in zip(shared, answers):
        identifier, _, message = answer.partition("|")
        # Octave puts the function's name before the text.
        name = {E: "quenmir", H: "quenmir_hessian", S: "quenmir_step", K: "quenmir_kkt"}[case[0]]
        assert identifier == "quenmir:" + case[3], answer
        assert message == name + ": " + case[4], answer
        assert str(refusal(case[0], case[1])) == case[4]
