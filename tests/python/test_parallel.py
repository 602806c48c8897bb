"""The parameter sweep of docs/parallel.md runs as a user runs it, on threads
and on a Dask LocalCluster (skipped where Dask is not installed), and gives
the bits of a solve on its own."""
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

EXAMPLE = os.path.join(SOURCE_DIR, "examples", "python", "parameter_sweep.py")


@pytest.mark.parametrize("mode", [[], ["--dask", "--workers", "2"]], ids=["threads", "dask"])
def test_the_parameter_sweep_runs(mode, tmp_path):
    if mode:
        pytest.importorskip("distributed")
    run = subprocess.run([sys.executable, EXAMPLE, "--bodies", "30"] + mode, capture_output=True, text=True,
                         timeout=240, cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "all 9 solves converged: True" in run.stdout
    assert "bit for bit: True" in run.stdout
