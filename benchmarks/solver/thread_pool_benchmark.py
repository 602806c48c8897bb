"""The speed-up of a thread pool of independent solves: the same batch of
solves (the project's own family, chain_build's chain after prestress with
its tip moved by 15% of its span, each chain a little different) run on a
ThreadPoolExecutor of 1, 2 and all cores. The solver releases the GIL and
keeps no global state, so the solves run side by side. Figures only.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/solver/thread_pool_benchmark.py [N] [solves]
"""
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import quenmir


def problem(n, k):
    """Chain k of the batch: contact strength varied a little, so no two
    solves are the same."""
    chain = quenmir.Chain.build(n, contactStrength=0.02 * (1 + 0.01 * k), contactWidth=0.5)
    chain, multipliers = chain.prestress(1.0)
    tip = chain.contactSiteB[:, 0]
    span = tip - chain.bodyPose[0:3, n - 1]
    axis = span / np.linalg.norm(span)
    direction = np.ones(3) - np.dot(np.ones(3), axis) * axis
    direction /= np.linalg.norm(direction)
    return chain, tip + 0.15 * np.linalg.norm(span) * direction, multipliers


def solve(case):
    chain, target, multipliers = case
    _, result = quenmir.solve_elastic(chain, target, verbose=0, multipliers=multipliers)
    return result.converged


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2 * (os.cpu_count() or 1)
    cases = [problem(n, k) for k in range(count)]
    cores = os.cpu_count() or 1
    print("%d solves of N = %d on %d cores" % (count, n, cores))
    print("| workers | s | solves per s | speed-up | converged |")
    print("|---:|---:|---:|---:|---:|")
    base = None
    for workers in sorted({1, min(2, cores), cores}):
        start = time.perf_counter()
        with ThreadPoolExecutor(max_workers=workers) as pool:
            converged = sum(pool.map(solve, cases))
        seconds = time.perf_counter() - start
        base = base or seconds
        print("| %d | %.2f | %.2f | %.2f | %d/%d |" % (workers, seconds, count / seconds, base / seconds,
                                                   converged, count))


if __name__ == "__main__":
    main()
