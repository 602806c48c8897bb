"""Every python block of docs/python.md, docs/parallel.md and the README runs
as it stands, each in a fresh namespace (a page's blocks in turn in one), so
the documented calls and their printed results stay true."""
import contextlib
import io
import os
import re

import pytest

from conftest import SOURCE_DIR

with open(os.path.join(SOURCE_DIR, "docs", "python.md"), encoding="utf-8") as file:
    BLOCKS = re.findall(r"^```python\n(.*?)^```$", file.read(), re.M | re.S)


def page_blocks(*path):
    with open(os.path.join(SOURCE_DIR, *path), encoding="utf-8") as file:
        return re.findall(r"^```python\n(.*?)^```$", file.read(), re.M | re.S)


@pytest.mark.parametrize("page", [("README.md",), ("docs", "parallel.md")], ids=lambda page: page[-1])
def test_page_blocks_run_in_turn(page):
    blocks = page_blocks(*page)
    assert blocks
    namespace, printed = {}, io.StringIO()
    for block in blocks:
        if "Client(" in block and "LocalCluster" in block:
            pytest.importorskip("distributed")
        if "tcp://" in block:
            continue
        with contextlib.redirect_stdout(printed):
            exec(compile(block, "/".join(page), "exec"), namespace)
    # A result a block states in a comment ("# converged") is what it prints.
    for stated in re.findall(r"print\(.*\)\s+# (\w+)$", "\n".join(blocks), re.M):
        assert stated in printed.getvalue()


def test_the_guide_has_python_blocks():
    assert len(BLOCKS) >= 2


@pytest.mark.parametrize("block", BLOCKS, ids=lambda block: block.split("\n")[0][:50])
def test_block_runs(block):
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(block, "docs/python.md", "exec"), {})
    # A printed result that the block states in a comment must be what it prints.
    for expected in re.findall(r"^    # (input \d+ .*)$", block, re.M):
        assert expected in printed.getvalue()
