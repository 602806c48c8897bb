"""The Python call's cost against its two references, in one run (figures,
not a test):

  N = 5:          quenmir.evaluate against a null extension call that takes
                  the same 18 arguments and returns three trivial objects
                  (target: at most 1.5 times);
  N = 10^4, 10^6: quenmir.evaluate against the core alone evaluating into
                  storage allocated once (target: at most 1.3 times).

Medians of interleaved rounds; the csc_matrix construction that every call
makes is timed apart, as are the Hessian, the step and the KKT solve.

    /usr/bin/python3 benchmarks/python/python_benchmark.py   (PYTHONPATH: the built package)
"""
import statistics
import sys
import time
import timeit

import numpy as np
import scipy.sparse

import quenmir
import quenmir_python_benchmark as reference


def per_call(function, arguments, calls):
    timer = timeit.Timer(lambda: function(*arguments))
    return timer.timeit(calls) / calls


def small_call(rounds=15, calls=20000):
    inputs = quenmir.Chain.build(5).inputs()
    evaluate, null, core = [], [], []
    for _ in range(rounds):
        evaluate.append(per_call(quenmir.evaluate, inputs, calls))
        null.append(per_call(reference.null_call, inputs, calls))
        core.extend(reference.core_seconds(inputs, 1000))
    c, G, g = quenmir.evaluate(*inputs)
    parts = (G.data, G.indices, G.indptr)
    construct = statistics.median(per_call(lambda: scipy.sparse.csc_matrix(parts, shape=G.shape), (), calls // 4)
                                  for _ in range(5))
    e, z, k = statistics.median(evaluate), statistics.median(null), statistics.median(core)
    print("N = 5: quenmir.evaluate %.2f us, null extension call %.3f us: ratio %.1f (target <= 1.5)"
          % (e * 1e6, z * 1e6, e / z))
    print("       the core alone %.2f us, so the Python layer adds %.2f us (five new arrays, the checks);"
          % (k * 1e6, (e - k) * 1e6))
    print("       SciPy's csc_matrix constructor would add %.2f us more (the module makes the same"
          " instance directly)" % (construct * 1e6))
    return e / z


def fresh_pages(n):
    """Making and first touching new arrays of the outputs' sizes: what a call
    pays that the core, writing into storage it already owns, does not."""
    sizes = [(6 * n + 3, np.float64), (42 * n - 9, np.float64), (42 * n - 9, np.int32), (6 * n + 4, np.int32),
             (6 * n, np.float64)]
    started = time.perf_counter()
    arrays = [np.empty(size, dtype) for size, dtype in sizes]
    for array in arrays:
        array[::512] = 0
    return time.perf_counter() - started


def large_call(n, rounds, calls):
    started = time.perf_counter()
    chain = quenmir.Chain.build(n)
    inputs = chain.inputs()
    built = time.perf_counter() - started
    python, core = [], []
    for _ in range(rounds):
        for _ in range(calls):
            t = time.perf_counter()
            quenmir.evaluate(*inputs)
            python.append(time.perf_counter() - t)
        core.extend(reference.core_seconds(inputs, calls))
    p, c = statistics.median(python), statistics.median(core)
    pages = statistics.median(fresh_pages(n) for _ in range(3))
    lam = np.ones(6 * n + 3)
    hessian = statistics.median(timeit.repeat(lambda: quenmir.lagrangian_hessian(*inputs, lam, 1.0), number=1,
                                              repeat=max(3, calls)))
    dq = np.full(6 * n, 1e-3)
    step = statistics.median(timeit.repeat(lambda: quenmir.chain_step(n, *inputs[5:13], dq), number=1,
                                           repeat=max(3, calls)))
    print("N = %d: quenmir.evaluate %.3f ms, core into preallocated storage %.3f ms: ratio %.2f (target <= 1.3)"
          % (n, p * 1e3, c * 1e3, p / c))
    print("       new output arrays, made and first touched: %.3f ms" % (pages * 1e3))
    print("       lagrangian_hessian %.3f ms, chain_step %.3f ms (Chain.build took %.1f s)"
          % (hessian * 1e3, step * 1e3, built))
    if n <= 10 ** 5:  # the KKT workspace is 4.6 kB per body
        rhs = np.ones(9 * n + 6)
        kkt = statistics.median(timeit.repeat(lambda: quenmir.kkt_solve(*inputs, lam, 1.0, 0.0, 1e-12, rhs),
                                              number=1, repeat=max(3, calls)))
        print("       kkt_solve %.3f ms (one column; workspace taken and given back in the call)" % (kkt * 1e3))
    return p / c


def main():
    print("quenmir %s, Python %s, NumPy %s, SciPy %s" % (quenmir.__version__, sys.version.split()[0],
                                                        np.__version__, scipy.__version__))
    small_call()
    large_call(10 ** 4, rounds=10, calls=10)
    large_call(10 ** 6, rounds=4, calls=3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
