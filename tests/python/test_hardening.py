"""The inputs are only ever read (read-only arrays pass), any memory layout
gives the same bits as the body-ordered one, odd objects are refused and
never crash the interpreter, the GIL is free during an evaluation or a KKT
solve, and the package carries the project's one version."""
import os
import re
import threading
import time

import numpy as np
import pytest

import quenmir
from conftest import SOURCE_DIR, bits, read_only

N = 6
CHAIN = quenmir.Chain.build(N)
RNG = np.random.default_rng(17)


def calls():
    """A valid call of each function, flat inputs, noise on the chain so that
    every output bit depends on the inputs."""
    inputs = [a + 0.01 * RNG.standard_normal(a.shape) if isinstance(a, np.ndarray) else a
              for a in CHAIN.inputs()]
    return {
        "evaluate": (quenmir.evaluate, inputs),
        "hessian": (quenmir.lagrangian_hessian, inputs + [RNG.standard_normal(6 * N + 3), np.array([0.75])]),
        "step": (quenmir.chain_step, [N] + inputs[5:13] + [0.3 * RNG.standard_normal(6 * N)]),
        "kkt": (quenmir.kkt_solve, inputs + [RNG.standard_normal(6 * N + 3), 1.0, 0.1, 1e-12,
                                             RNG.standard_normal(9 * N + 6)]),
    }


def output_bits(result):
    parts = [p for p in (result if isinstance(result, tuple) else (result,)) if not isinstance(p, dict)]
    return [bits(p.data) if hasattr(p, "indptr") else bits(p.ravel(order="K")) for p in parts]


def relaid(array, how):
    """The same values of a per-body array (or vector) in another memory."""
    if how == "strided":
        wide = np.zeros(2 * array.size)
        wide[::2] = array
        return wide[::2]
    if how == "byteswapped":
        return array.astype(">f8")
    width = 7 if array.size == 7 * N else 3
    grid = array.reshape((width, -1), order="F")  # 3 x N, column b body b
    if how == "columns_c_order":
        return np.ascontiguousarray(grid)  # C memory: must be reordered
    if how == "rows_fortran_order":
        return np.asfortranarray(grid.T)  # N x 3 in Fortran memory: reordered too
    raise AssertionError(how)


@pytest.mark.parametrize("name", ["evaluate", "hessian", "step"])
@pytest.mark.parametrize("how", ["columns_c_order", "rows_fortran_order", "strided", "byteswapped"])
def test_every_layout_gives_the_same_bits_and_no_input_changes(name, how):
    function, call = calls()[name]
    reference = output_bits(function(*call))
    changed = []
    for value in call:
        if isinstance(value, np.ndarray) and value.size in (3 * N, 7 * N) and how in ("columns_c_order",
                                                                                     "rows_fortran_order"):
            changed.append(read_only(relaid(value, how)))
        elif isinstance(value, np.ndarray) and how in ("strided", "byteswapped"):
            changed.append(relaid(value, how))
            changed[-1].flags.writeable = False
        else:
            changed.append(value)
    before = [bits(np.array(v, dtype=np.float64)).copy() if isinstance(v, np.ndarray) else v for v in changed]
    result = function(*changed)
    for got, want in zip(output_bits(result), reference):
        np.testing.assert_array_equal(got, want)
    for value, was in zip(changed, before):
        if isinstance(value, np.ndarray):
            np.testing.assert_array_equal(bits(np.array(value, dtype=np.float64)), was)


def test_outputs_are_new_arrays_every_call():
    function, call = calls()["evaluate"]
    first = function(*call)
    second = function(*call)
    for a, b in zip(first, second):
        assert a is not b
    first[0][:] = 7.0
    first[1].data[:] = 7.0
    np.testing.assert_array_equal(bits(second[0]), output_bits(function(*call))[0])
    np.testing.assert_array_equal(bits(second[1].data), output_bits(function(*call))[1])


ODD = [object(), {}, (), [1.0], "text", b"bytes", lambda: 5, np.array(["s"]), np.array([None], dtype=object),
       np.float16(1), np.int64(5), np.datetime64("2026-01-01"), memoryview(b"12345678"), Ellipsis, 10 ** 30,
       -(10 ** 400), float("nan"), np.ones((0, 3)), np.ones((2, 3, 4)), np.ma.masked_array([1.0, 2.0])]


@pytest.mark.parametrize("name", ["evaluate", "hessian", "step", "kkt"])
def test_odd_objects_at_every_position_are_refused_or_read_safely(name):
    function, call = calls()[name]
    for position in range(len(call)):
        for odd in ODD:
            changed = list(call)
            changed[position] = odd
            try:
                function(*changed)
            except (TypeError, ValueError) as refused:
                assert refused.identifier.startswith("quenmir:") and str(refused)
    assert output_bits(function(*call))  # the interpreter and the module still work


def largest_pause(function, inputs):
    """The longest this thread waits for the GIL while `function` runs in another."""
    go = threading.Event()
    worker = threading.Thread(target=lambda: go.wait() and function(*inputs))
    worker.start()
    ticks = [time.perf_counter()]
    go.set()  # the call starts only now, with this thread ticking
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    return max(np.diff(ticks))


def test_the_gil_is_free_during_an_evaluation():
    n = 300_000
    inputs = [n, 6 * n + 3, 6, 0.5, 1.0] + [np.zeros(7 * n if k == 7 else 3 * n) for k in range(8)] + \
             [np.zeros(n - 1)] * 3 + [np.zeros(3), np.zeros(6)]
    step = [n] + inputs[5:13] + [np.zeros(6 * n)]
    hessian = inputs + [np.zeros(6 * n + 3), 1.0]
    # The KKT solve at a chain that meets its constraints: a tenth of the
    # bodies keeps its workspace near 100 MB.
    chain = quenmir.Chain.build(n // 10)
    kkt = list(chain.inputs()) + [np.zeros(6 * chain.bodyCount + 3), 1.0, 0.0, 1e-12, np.ones(9 * chain.bodyCount + 6)]
    for function, call in ((quenmir.evaluate, inputs), (quenmir.lagrangian_hessian, hessian),
                           (quenmir.chain_step, step), (quenmir.kkt_solve, kkt)):
        alone = []
        for _ in range(2):  # the first call also pays for the pages of its outputs
            started = time.perf_counter()
            function(*call)
            alone.append(time.perf_counter() - started)
        # Holding the GIL through the core would make this thread wait about
        # as long as the whole call, every time; released, it waits for the
        # few microseconds of Python work around the core. The best of three
        # tries keeps a busy machine's scheduling out of the figure.
        pause = min(largest_pause(function, call) for _ in range(3))
        assert pause < 0.5 * min(alone), "%s: paused %.4f s, a call takes %.4f s" % (
            function.__name__, pause, min(alone))


def test_one_version_everywhere():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as file:
        cmake = re.search(r"project\(quenmir VERSION ([0-9.]+)", file.read()).group(1)
    with open(os.path.join(SOURCE_DIR, "pyproject.toml"), encoding="utf-8") as file:
        pyproject = re.search(r'^version = "([0-9.]+)"$', file.read(), re.M).group(1)
    assert quenmir.__version__ == cmake == pyproject


def test_sparse_outputs_are_what_scipy_builds():
    """The module makes its csc_matrix without SciPy's constructor where that
    constructor would make the same instance: the same attributes, a valid
    matrix under SciPy's full check, the same results of SciPy's operations."""
    import scipy.sparse
    c, G, g = quenmir.evaluate(*calls()["evaluate"][1])
    built = scipy.sparse.csc_matrix((G.data.copy(), G.indices.copy(), G.indptr.copy()), shape=G.shape)
    assert type(G) is scipy.sparse.csc_matrix and G.format == "csc"
    flags = {"_has_canonical_format", "_has_sorted_indices"}
    assert set(vars(G)) - flags == set(vars(built)) - flags
    x = RNG.standard_normal(G.shape[1])
    for operation in (lambda m: m @ x, lambda m: (m.T @ m).toarray(), lambda m: m.tocsr().toarray(),
                      lambda m: m[:, 3:9].toarray(), lambda m: np.asarray(m.sum(axis=0))):
        np.testing.assert_array_equal(bits(operation(G)), bits(operation(built)))
    G.check_format(full_check=True)
    assert G.nnz == built.nnz == 42 * N - 9
