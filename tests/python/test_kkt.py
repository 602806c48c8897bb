"""quenmir.kkt_solve: the same bits as the Octave module's quenmir_kkt on the
same inputs (same core), solutions and inertia checked against the dense K
built from quenmir's own outputs, a user W read in place whatever its index
type, and every input left as it was."""
import os
import subprocess

import numpy as np
import pytest
import scipy.sparse

import quenmir
from conftest import SOURCE_DIR, bits, read_only


def problem(n, kappa=1.0, seed=0):
    """A prestressed chain moved off equilibrium, the multipliers of all
    residuals (springs and hard ones) and a Newton right-hand side with a
    random second column."""
    rng = np.random.default_rng(seed)
    chain, y = quenmir.Chain.build(n).prestress(kappa)
    chain = chain.step(0.02 * rng.standard_normal(6 * n))
    cols = quenmir.chain_columns(n)
    c, G, g = chain.constraints()
    lam = np.zeros(6 * n + 3)
    lam[cols.bend] = kappa * c[cols.bend]
    lam[cols.hard] = y
    grad = kappa * (G[:, cols.bend] @ c[cols.bend]) + g + G[:, cols.hard] @ y
    rhs = np.asfortranarray(np.column_stack([-np.concatenate([grad, c[cols.hard]]), rng.standard_normal(9 * n + 6)]))
    return chain, lam, rhs


def elastic_w(chain, lam, kappa):
    cols = quenmir.chain_columns(chain.bodyCount)
    G = chain.constraints()[1]
    return (kappa * (G[:, cols.bend] @ G[:, cols.bend].T) + chain.lagrangian_hessian(lam, 1.0)).toarray()


def dense_k(chain, W, tau, delta):
    """K with tau one number, or the pair (tau, tauJ) of the joints' metric
    J = sum over links of |w_{i+1} - w_i|^2 on the rotation rows."""
    n = chain.bodyCount
    tau, tau_j = (tau, 0.0) if np.isscalar(tau) else tau
    Gh = chain.constraints()[1][:, quenmir.chain_columns(n).hard].toarray()
    D = np.diag(np.tile([0.0, 0, 0, 1, 1, 1], n))
    J = np.zeros((6 * n, 6 * n))
    for i in range(n - 1):
        for k in range(3, 6):
            a, b = 6 * i + k, 6 * (i + 1) + k
            J[a, a] += 1
            J[b, b] += 1
            J[a, b] -= 1
            J[b, a] -= 1
    return np.block([[W + tau * D + tau_j * J, Gh], [Gh.T, -delta * np.eye(3 * n + 6)]])


def banded(W, n, shift=0.0):
    """W + shift I as a csc matrix with the band's pattern: the entries
    between bodies more than 3 apart (rounding noise of the products) left
    out, the rest symmetrised."""
    body = np.arange(6 * n) // 6
    W = np.where(np.abs(body[:, None] - body[None, :]) <= 3, (W + W.T) / 2, 0.0) + shift * np.eye(6 * n)
    matrix = scipy.sparse.csc_matrix(W)
    matrix.sort_indices()
    return matrix


def poison_diagonal(W, k):
    """W with NaN at (k, k): no pivoting gets around it, the band LU solves."""
    W = W.copy()
    at = W.indptr[k] + np.searchsorted(W.indices[W.indptr[k]:W.indptr[k + 1]], k)
    assert W.indices[at] == k, "(k, k) is stored"
    W.data[at] = np.nan
    return W


# (bodies, tau or (tau, tauJ), delta, None for the elastic W or the shift of a user W)
CASES = [(1, 0.0, 1e-12, None), (2, 0.0, 1e-12, None), (5, 1e-3, 1e-12, None), (13, 0.0, 1e-8, None),
         (6, 0.0, 1e-12, 0.0), (12, 0.1, 1e-12, -3.0), (7, (1e-4, 3.0), 1e-12, None), (12, (0.0, 2.0), 1e-12, -3.0)]


@pytest.mark.parametrize("n, tau, delta, shift", CASES)
def test_solutions_and_inertia_against_the_dense_k(n, tau, delta, shift):
    kappa = 1.0
    chain, lam, rhs = problem(n, kappa)
    W = elastic_w(chain, lam, kappa)
    user = None if shift is None else banded(W, n, shift)
    if user is not None:
        W = user.toarray()
    dq, y, inertia, backward, report = chain.kkt_solve(lam, kappa, np.atleast_1d(tau).astype(float), delta, rhs, user)
    assert dq.shape == (6 * n, 2) and y.shape == (3 * n + 6, 2) and backward.shape == (2,)
    assert sorted(report) == ["fallback", "maxGrowth", "merges", "minPivot", "normK", "refined"]
    assert not report["fallback"]
    K = dense_k(chain, W, tau, delta)
    e = np.linalg.eigvalsh(K)
    tol = 1e-13 * np.abs(K).sum(axis=1).max()
    np.testing.assert_array_equal(inertia, [np.sum(e > tol), np.sum(e < -tol), np.sum(np.abs(e) <= tol)])
    x = np.vstack([dq, y])
    measured = np.abs(K @ x - rhs).max(axis=0) / (np.abs(K).sum(axis=1).max() * np.abs(x).max(axis=0)
                                                   + np.abs(rhs).max(axis=0))
    assert np.all(measured <= 1e-13) and np.all(backward <= 1e-14), (measured, backward)


def test_layouts_and_index_types_give_the_same_bits():
    n = 7
    chain, lam, rhs = problem(n)
    W = banded(elastic_w(chain, lam, 1.0), n, 0.5)
    reference = chain.kkt_solve(lam, 1.0, 0.0, 1e-12, rhs, W)
    wide = W.copy()
    wide.indices, wide.indptr = W.indices.astype(np.int64), W.indptr.astype(np.int64)
    variants = [(np.ascontiguousarray(rhs), W), (rhs, wide), (rhs, scipy.sparse.csc_array(W))]
    for changed_rhs, changed_w in variants:
        got = chain.kkt_solve(lam, 1.0, 0.0, 1e-12, changed_rhs, changed_w)
        for a, b in zip(got[:4], reference[:4]):
            np.testing.assert_array_equal(bits(a), bits(b))
    # One column as a vector: vectors back, the first column's bits.
    dq, y, inertia, backward, _ = chain.kkt_solve(lam, 1.0, 0.0, 1e-12, rhs[:, 0], W)
    assert dq.shape == (6 * n,) and y.shape == (3 * n + 6,) and backward.shape == (1,)
    np.testing.assert_array_equal(bits(dq), bits(reference[0][:, 0]))
    np.testing.assert_array_equal(bits(y), bits(reference[1][:, 0]))
    # By name, as the layer names the inputs.
    named = quenmir.kkt_solve(*chain.inputs(), **{"lambda": lam, "kappa": 1.0, "tau": 0.0, "delta": 1e-12,
                                                  "rhs": rhs, "W": W})
    np.testing.assert_array_equal(bits(named[0]), bits(reference[0]))
    # Left out and None are the same call.
    same = quenmir.kkt_solve(*chain.inputs(), lam, 1.0, 0.0, 1e-12, rhs, W=None)
    np.testing.assert_array_equal(bits(same[0]), bits(chain.kkt_solve(lam, 1.0, 0.0, 1e-12, rhs)[0]))


def test_inputs_are_never_written():
    n = 6
    chain, lam, rhs = problem(n)
    W = poison_diagonal(banded(elastic_w(chain, lam, 1.0), n), 9)  # the fallback's path too
    for w in (None, W):
        inputs = [read_only(a) if isinstance(a, np.ndarray) else a for a in chain.inputs()]
        call = inputs + [read_only(lam), 1.0, 0.0, 1e-12, read_only(rhs)]
        if w is not None:
            w = w.copy()
            for array in (w.data, w.indices, w.indptr):
                array.flags.writeable = False
        before = [bits(a).copy() for a in call if isinstance(a, np.ndarray)]
        stored = None if w is None else [a.copy() for a in (w.data, w.indices, w.indptr)]
        dq, y, inertia, backward, report = quenmir.kkt_solve(*call, w)
        for array, was in zip([a for a in call if isinstance(a, np.ndarray)], before):
            np.testing.assert_array_equal(bits(array), was)
        if w is not None:
            for array, was in zip((w.data, w.indices, w.indptr), stored):
                np.testing.assert_array_equal(array, was)
            assert report["fallback"] and np.all(np.isnan(inertia))


def test_octave_gives_the_same_bits(tmp_path):
    octave = os.environ.get("QUENMIR_OCTAVE_CLI")
    module = os.environ.get("QUENMIR_MODULE_DIR")
    if not octave or not module or not os.path.exists(os.path.join(module, "quenmir_kkt.mex")):
        pytest.skip("no Octave module in this build")
    # (bodies, tau, delta, W: None, a shift of the elastic W, or "nan" for the fallback)
    cases = [(1, 0.0, 1e-12, None), (5, 1e-3, 1e-12, None), (30, 0.0, 1e-12, None), (8, 0.0, 1e-12, 0.5),
             (4, 0.0, 1e-12, "nan")]
    lines = ["addpath('%s');" % module, "function x = load_doubles(name)",
             "  f = fopen(name, 'r'); x = fread(f, Inf, 'double'); fclose(f);", "end"]
    expected = []
    for k, (n, tau, delta, shift) in enumerate(cases):
        chain, lam, rhs = problem(n, seed=k)
        W = None
        if shift is not None:
            W = banded(elastic_w(chain, lam, 1.0), n, 0.0 if shift == "nan" else shift)
            W.eliminate_zeros()  # Octave's sparse() keeps no stored zeros
            if shift == "nan":
                W = poison_diagonal(W, 9)
        call = list(chain.inputs()) + [lam, 1.0, tau, delta, rhs]
        for position, value in enumerate(call):
            np.asarray(value, dtype="<f8").ravel(order="F").tofile(tmp_path / ("in%d_%d" % (k, position)))
        lines.append("x = arrayfun(@(p) load_doubles(sprintf('%s/in%d_%%d', p)), 0:22, 'UniformOutput', false);"
                     % (tmp_path, k))
        lines.append("x{23} = reshape(x{23}, %d, []);" % (9 * n + 6))
        if W is not None:
            rows, columns = W.nonzero()
            order = np.lexsort((rows, columns))
            for name, values in (("i", rows[order] + 1.0), ("j", columns[order] + 1.0), ("v", W.data)):
                values.astype("<f8").tofile(tmp_path / ("w%s%d" % (name, k)))
            lines.append("x{24} = sparse(load_doubles('%s/wi%d'), load_doubles('%s/wj%d'), load_doubles('%s/wv%d'), "
                         "%d, %d);" % (tmp_path, k, tmp_path, k, tmp_path, k, 6 * n, 6 * n))
        lines.append("[dq, y, inertia, be, r] = quenmir_kkt(x{:});")
        lines.append("f = fopen('%s/out%d', 'w'); fwrite(f, [dq(:); y(:); inertia(:); be(:); r.fallback; "
                     "r.minPivot; r.maxGrowth; r.refined; r.merges; r.normK], 'double'); fclose(f);" % (tmp_path, k))
        dq, y, inertia, backward, report = quenmir.kkt_solve(*call, W)
        expected.append(np.concatenate([dq.ravel(order="F"), y.ravel(order="F"), inertia, backward,
                                        [report[name] for name in ("fallback", "minPivot", "maxGrowth", "refined",
                                                                   "merges", "normK")]]))
    script = tmp_path / "kkt_agreement.m"
    script.write_text("1;\n" + "\n".join(lines) + "\n")
    run = subprocess.run([octave, "--no-history", "--no-window-system", "--norc", str(script)],
                         capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    for k, want in enumerate(expected):
        got = np.fromfile(tmp_path / ("out%d" % k), dtype="<f8")
        np.testing.assert_array_equal(bits(got), bits(want), err_msg="case %r" % (cases[k],))
    assert expected[-1][-6] == 1 and not np.any(expected[-2][-6]), "the band LU solved the last case only"
