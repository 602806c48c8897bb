"""Every python block of docs/python.md runs as it stands, each in a fresh
namespace, so the documented calls and their printed results stay true."""
import contextlib
import io
import os
import re

import pytest

from conftest import SOURCE_DIR

with open(os.path.join(SOURCE_DIR, "docs", "python.md"), encoding="utf-8") as file:
    BLOCKS = re.findall(r"^```python\n(.*?)^```$", file.read(), re.M | re.S)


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
