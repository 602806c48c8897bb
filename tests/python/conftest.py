"""What the Python suites share: the project's folders, the core's recorded
cases and a bit-pattern view of arrays. CTest sets QUENMIR_SOURCE_DIR,
QUENMIR_REFERENCE_CASES and PYTHONPATH (the built package)."""
import os

import numpy as np
import pytest

SOURCE_DIR = os.environ.get("QUENMIR_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def bits(array):
    """The IEEE bit patterns of a float64 array (signed zeros and NaN payloads kept)."""
    return np.asarray(array, dtype=np.float64).ravel(order="K").view(np.uint64)


def read_reference_cases(path):
    """The cases write_reference_cases stores: per case a dict with 'bodies',
    'inputs' (18 arrays) and every other record by name, as float64 arrays."""
    cases, current = [], None
    with open(path, encoding="ascii") as file:
        for line in file:
            words = line.split()
            if words[0] == "case":
                current = {"bodies": int(words[1]), "inputs": [None] * 18}
            elif words[0] == "end":
                cases.append(current)
            elif words[0] == "input":
                current["inputs"][int(words[1])] = decode(words[2:])
            else:
                current[words[0]] = decode(words[1:])
    return cases


def decode(words):
    count = int(words[0])
    assert len(words) == count + 1, "record of %d values holds %d" % (count, len(words) - 1)
    return np.array([int(word, 16) for word in words[1:]], dtype=np.uint64).view(np.float64)


@pytest.fixture(scope="session")
def reference_cases():
    path = os.environ.get("QUENMIR_REFERENCE_CASES")
    if not path:
        pytest.skip("QUENMIR_REFERENCE_CASES names no file (CTest writes it)")
    return read_reference_cases(path)


def read_only(array):
    array = np.array(array, order="K")
    array.flags.writeable = False
    return array
