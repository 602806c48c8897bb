"""The worked example solves the elastic chain and draws it: run as a user
runs it, it must end with the solution checked apart from the solver and a
PNG picture."""
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR


def test_the_elastic_chain_example_solves_and_draws(tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "chain.png"
    run = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "examples", "python", "elastic_chain.py"),
                          "--bodies", "30", "--picture", str(picture)],
                         capture_output=True, text=True, timeout=240, cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "checked apart from the solver" in run.stdout
    with open(picture, "rb") as file:
        assert file.read(8) == b"\x89PNG\r\n\x1a\n"


def test_help_gives_the_whole_first_sentence():
    run = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "examples", "python", "elastic_chain.py"), "--help"],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    description = " ".join(run.stdout.split("\n\n")[1].split())
    assert description == ("The elastic chain solved by Newton's method on its KKT system, over the compiled "
                           "functions, and drawn with matplotlib.")
