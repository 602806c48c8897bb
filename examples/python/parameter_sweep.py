"""A parameter sweep of the elastic chain: one compiled solve per (kappa, move)
pair, run side by side. Each solve releases the GIL and shares nothing with
the others, so a thread pool scales with the cores; the same function runs
on a Dask cluster, local or of many machines (docs/parallel.md).

    /usr/bin/python3 examples/python/parameter_sweep.py [--bodies N] [--workers K]
        [--dask] [--scheduler ADDRESS]

--dask starts a LocalCluster (Debian's python3-distributed); --scheduler
connects to a running cluster instead (dask-scheduler / dask-worker on the
machines, each with quenmir installed). Prints one line per solve and the
checks: every solve converged, and the pool gave the bits of a solve on its
own.
"""
import argparse
import itertools
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import quenmir


def sweep_points(kappas, moves):
    """The sweep: every stiffness with every move of the tip (a 3-vector)."""
    return [(float(kappa), tuple(move)) for kappa, move in itertools.product(kappas, moves)]


def solve_point(bodies, point):
    """One solve of the sweep: the chain built here (so that a remote worker
    needs nothing but quenmir), its tip moved by `move` under springs of
    stiffness `kappa`. Returns plain numbers, cheap to send back."""
    kappa, move = point
    rest = quenmir.Chain.build(bodies)
    target = rest.anchorTarget + np.asarray(move)
    settled, result = rest.solve(target, kappa=kappa, verbose=0)
    return {"kappa": kappa, "move": move, "status": result.status, "steps": result.iterations,
            "energy": float(result.energy[-1]) if len(result.energy) else float("nan"),
            "pose": settled.bodyPose.tobytes()}


def sweep_with_threads(bodies, points, workers):
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(lambda point: solve_point(bodies, point), points))


def sweep_with_dask(bodies, points, workers, scheduler=None):
    """The same function over Dask: a LocalCluster of `workers` processes
    (one thread each), or the cluster at `scheduler`."""
    from dask.distributed import Client, LocalCluster
    cluster = None
    if scheduler is None:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(scheduler or cluster)
    try:
        futures = client.map(solve_point, [bodies] * len(points), points, pure=False)
        return client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bodies", type=int, default=40)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--dask", action="store_true", help="run on a Dask LocalCluster")
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler")
    args = parser.parse_args(argv)

    points = sweep_points([0.5, 1.0, 2.0], [(0.1, 0.0, 0.0), (0.2, -0.1, 0.1), (0.0, 0.3, -0.2)])
    if args.dask or args.scheduler:
        results = sweep_with_dask(args.bodies, points, args.workers, args.scheduler)
    else:
        results = sweep_with_threads(args.bodies, points, args.workers)
    for r in results:
        print("kappa %4.1f move %-18s %-10s %3d Newton steps, E %.6e" % (
            r["kappa"], str(r["move"]), r["status"], r["steps"], r["energy"]))
    alone = solve_point(args.bodies, points[-1])
    converged = all(r["status"] == "converged" for r in results)
    same = alone["pose"] == results[-1]["pose"]
    print("all %d solves converged: %s; the pool's last solve equals a solve on its own, bit for bit: %s"
          % (len(results), converged, same))
    return 0 if converged and same else 1


if __name__ == "__main__":
    raise SystemExit(main())
