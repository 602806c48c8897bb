"""The compiled solver from Python: the Octave suite's cases solved again to
the same bits (Octave wrote them: tests/solvers/test_solver_suite.m) and each
answer verified apart from the solver from quenmir.evaluate's outputs alone;
the bad-options table that Octave reads too, with the same messages; every
status with its SolverWarning; the callback, Ctrl-C and the GIL."""
import os
import signal
import threading
import warnings

import numpy as np
import pytest

import quenmir
from conftest import SOURCE_DIR, bits, decode

CASES_FILE = os.environ.get("QUENMIR_SOLVER_CASES")
FIELDS = ("bodyCount",) + quenmir.chain.FIELDS[1:]


def read_solver_cases(path):
    cases, current = [], None
    with open(path, encoding="ascii") as file:
        for line in file:
            words = line.split()
            if words[0] == "case":
                current = {"name": words[1], "status": words[2], "iterations": int(words[3]), "chain": {},
                           "solved": {}}
            elif words[0] == "end":
                cases.append(current)
            elif words[0] in ("chain", "solved"):
                current[words[0]][words[1]] = decode(words[2:])
            else:
                current[words[0]] = decode(words[1:])
    return cases


def chain_of(fields):
    n = int(fields["bodyCount"][0])
    shapes = quenmir.chain._shapes(n)
    made = {"bodyCount": n, "contactStrength": float(fields["contactStrength"][0]),
            "contactWidth": float(fields["contactWidth"][0])}
    for name in quenmir.chain.ARRAY_FIELDS:
        made[name] = np.reshape(fields[name], shapes[name][0], order="F")
    return quenmir.Chain(**made)


def verify(chain, target, kappa=1.0):
    """|c_hard|, the relative least-squares dual residual and the tip's
    distance from target, from quenmir.evaluate's outputs alone (as
    tests/solvers/verify_equilibrium.m)."""
    cols = quenmir.chain_columns(chain.bodyCount)
    c, G, g = chain.constraints()
    G = G.toarray()
    grad = kappa * G[:, cols.bend] @ c[cols.bend] + g
    Gh = G[:, cols.hard]
    y = -np.linalg.solve(Gh.T @ Gh, Gh.T @ grad)
    force = Gh @ y
    dual = np.max(np.abs(grad + force)) / max(np.max(np.abs(grad)) + np.max(np.abs(force)), 1e-300)
    tip = np.linalg.norm(chain.contactSiteB[:, 0] - np.asarray(target))
    return np.max(np.abs(c[cols.hard])), dual, tip


@pytest.fixture(scope="module")
def suite_cases():
    if not CASES_FILE or not os.path.exists(CASES_FILE):
        pytest.skip("QUENMIR_SOLVER_CASES names no file (CTest's solvers.suite writes it)")
    cases = read_solver_cases(CASES_FILE)
    assert len(cases) >= 19
    return cases


def test_suite_cases_converge_verified_and_match_octave_bit_for_bit(suite_cases):
    for case in suite_cases:
        rest = chain_of(case["chain"])
        target = case["target"]
        settled, result = quenmir.solve_elastic(rest, target, verbose=0)
        n = rest.bodyCount
        assert result.converged and result.status == "converged", (case["name"], result.message)
        hard, dual, tip = verify(settled, target)
        assert hard <= 1e-10 * n and tip <= 1e-10 * n and dual <= 1e-8, (case["name"], hard, dual, tip)
        assert np.array_equal(result.inertia, [6 * n, 3 * n + 6, 0]), (case["name"], result.inertia)
        # The same solve as Octave's: the same steps, every field the same bits.
        assert (result.status, result.iterations) == (case["status"], case["iterations"]), case["name"]
        for name in FIELDS[1:]:
            np.testing.assert_array_equal(bits(np.ravel(getattr(settled, name), order="F")),
                                          bits(case["solved"][name]), err_msg="%s: %s" % (case["name"], name))
        np.testing.assert_array_equal(bits(result.multipliers), bits(case["multipliers"]))
        np.testing.assert_array_equal(bits(result.energy), bits(case["energy"]))


def octave_literal(text):
    """The values of bad_options.txt (Octave literals) as Python gives them."""
    text = text.strip()
    if text.startswith("'"):
        return text[1:-1]
    if text.startswith("["):
        rows = [[float(word) for word in row.split()] for row in text[1:-1].split(";")]
        return np.array(rows)
    if text.endswith("i"):
        return complex(text.replace("i", "j"))
    return float(text)


def bad_option_cases():
    with open(os.path.join(SOURCE_DIR, "tests", "solvers", "bad_options.txt"), encoding="utf-8") as file:
        rows = [line.rstrip("\n").split("\t") for line in file if line.strip() and not line.startswith("#")]
    assert len(rows) >= 20
    return rows


@pytest.mark.parametrize("name, literal, expected", bad_option_cases(), ids=lambda v: str(v)[:30])
def test_bad_options_are_refused_as_octave_refuses_them(name, literal, expected):
    chain = quenmir.Chain.build(6)
    with pytest.raises((ValueError, TypeError)) as refused:
        quenmir.solve_elastic(chain, chain.anchorTarget + [0.1, 0, 0], **{name: octave_literal(literal)})
    message = str(refused.value)
    assert message.startswith("solve_elastic: ")
    text = message[len("solve_elastic: "):]
    if expected.endswith("..."):
        assert text.startswith(expected[:-3])
    else:
        assert text == expected
    assert refused.value.identifier == "chain:badOption"


def test_every_option_of_the_table_is_accepted_at_its_default():
    chain = quenmir.Chain.build(6)
    defaults = {name: value for name, value, _ in quenmir.solver_options() if value is not None}
    defaults["verbose"] = 0
    moved, result = quenmir.solve_elastic(chain, chain.anchorTarget + [0.1, 0, 0], **defaults)
    plain, reference = quenmir.solve_elastic(chain, chain.anchorTarget + [0.1, 0, 0], verbose=0)
    assert result.converged and np.array_equal(bits(moved.bodyPose), bits(plain.bodyPose))


def test_chain_and_target_refusals():
    chain = quenmir.Chain.build(6)
    broken = chain.replace(axisA=chain.axisA.copy())
    broken.axisA[1, 2] = np.nan
    for call, kind, text in [
        (lambda: quenmir.solve_elastic(broken, chain.anchorTarget), ValueError,
         "solve_elastic: chain.axisA must be finite, got NaN in column 3"),
        (lambda: quenmir.solve_elastic(chain, [np.inf, 0, 0]), ValueError,
         "solve_elastic: the target must be a real finite 3-vector, got [inf 0 0]"),
        (lambda: quenmir.solve_elastic(chain, [1, 2]), ValueError,
         "solve_elastic: the target must be a real finite 3-vector, got 2 values"),
        (lambda: quenmir.solve_elastic(chain, chain.anchorTarget, callback=3), TypeError,
         "solve_elastic: callback must be callable, got int"),
        (lambda: quenmir.solve_elastic(chain.fields(), chain.anchorTarget), TypeError,
         "solve_elastic: the first argument (chain) must be a quenmir.Chain, got dict"),
    ]:
        with pytest.raises(kind) as refused:
            call()
        assert str(refused.value) == text


def status_cases():
    coil = quenmir.Chain.build(12)
    far = coil.anchorTarget + [0.6, -0.3, 0.4]
    two, one = quenmir.Chain.build(2), quenmir.Chain.build(1)
    return [
        ("converged", coil, coil.anchorTarget + [0.1, 0, 0], {}),
        ("stepLimit", coil, far, {"maxSteps": 1}),
        ("stalled", coil, coil.anchorTarget + [1.0, 1, 1], {"stageSteps": 2}),
        ("unreachable", coil, [20.0, 0, 0], {}),
        ("noFreedom", two, two.anchorTarget + [0, 0.05, 0], {}),
        ("converged", two, two.anchorTarget, {}),
        ("noFreedom", one, one.anchorTarget + [0.01, 0, 0], {}),
        ("nonFinite", coil, coil.anchorTarget + [0.1, 0, 0], {"kappa": 1e308}),
        ("interrupted", coil, far, {"callback": lambda record: True}),
    ]


@pytest.mark.parametrize("status, chain, target, options", status_cases(), ids=lambda v: str(v)[:20])
def test_every_status_with_its_warning(status, chain, target, options):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        moved, result = quenmir.solve_elastic(chain, target, verbose=0, **options)
    assert result.status == status, result.message
    assert result.converged == (status == "converged")
    raised = [w for w in caught if issubclass(w.category, quenmir.SolverWarning)]
    if status == "converged":
        assert not raised
    else:
        assert len(raised) == 1 and raised[0].message.status == status
        assert str(raised[0].message) == "solve_elastic: " + result.message


def test_callback_sees_every_pose_and_its_stop_returns_an_accepted_pose():
    rest = quenmir.Chain.build(40)
    target = rest.anchorTarget + [0.5, -0.5, 0.3]
    seen = []

    def third(record):
        seen.append(record)
        return len(seen) >= 3

    with pytest.warns(quenmir.SolverWarning) as warned:
        moved, result = rest.solve(target, verbose=0, callback=third)
    assert warned[0].filename == __file__, "the warning points at the caller's line"
    assert result.status == "interrupted" and len(seen) == 3
    assert {"stage", "fraction", "kkt", "energy", "seconds", "line"} <= set(seen[-1])
    c = moved.constraints()[0]
    assert np.max(np.abs(c[quenmir.chain_columns(40).joint])) <= 1e-12
    assert not np.array_equal(moved.bodyPose, rest.bodyPose)
    # The chain given is untouched.
    assert rest.anchorTarget is not moved.anchorTarget


def test_ctrl_c_ends_the_solve_cleanly_as_interrupted():
    """SIGINT raised from inside the solve (by the callback, as Ctrl-C
    would at any pose): the solve ends as 'interrupted', no
    KeyboardInterrupt escapes, and Python's handler is the default one."""
    rest = quenmir.Chain.build(40)
    target = rest.anchorTarget + [0.5, -0.5, 0.3]
    calls = []

    def press_ctrl_c(record):
        calls.append(record)
        if len(calls) == 2:
            signal.raise_signal(signal.SIGINT)
        return False

    with pytest.warns(quenmir.SolverWarning):
        moved, result = quenmir.solve_elastic(rest, target, verbose=0, callback=press_ctrl_c)
    assert result.status == "interrupted" and len(calls) == 2
    c = moved.constraints()[0]
    assert np.max(np.abs(c[quenmir.chain_columns(40).joint])) <= 1e-12


def test_ctrl_c_from_outside_ends_a_running_solve(tmp_path):
    """SIGINT sent to a Python process once its long solve has printed its
    third Newton step: the solve ends as 'interrupted', Python goes on."""
    import subprocess
    import sys
    script = tmp_path / "solve.py"
    script.write_text(
        "import signal; signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "import warnings; warnings.simplefilter('ignore')\n"
        "import numpy as np, quenmir\n"
        "c = quenmir.Chain.build(3000)\n"
        "m, r = c.solve(c.anchorTarget + [10, -8, 4], verbose=2)\n"
        "joints = np.max(np.abs(m.constraints()[0][quenmir.chain_columns(3000).joint]))\n"
        "print('STATUS', r.status, joints <= 1e-10, flush=True)\n")
    child = subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True)
    lines = []
    for line in child.stdout:  # waits for the event, not for a time
        lines.append(line)
        if line.split()[:2] == ["1", "3"]:
            child.send_signal(signal.SIGINT)
            break
    out, _ = child.communicate(timeout=240)
    assert child.returncode == 0, "".join(lines) + out
    assert "STATUS interrupted True" in out, "".join(lines[-3:]) + out


def test_a_failing_callback_raises_its_own_exception():
    chain = quenmir.Chain.build(12)

    def fails(record):
        raise RuntimeError("mine")

    with pytest.raises(RuntimeError, match="mine"):
        quenmir.solve_elastic(chain, chain.anchorTarget + [0.3, 0, 0], verbose=0, callback=fails)


def test_progress_lines_go_to_the_given_file():
    chain = quenmir.Chain.build(12)
    import io
    out = io.StringIO()
    moved, result = quenmir.solve_elastic(chain, chain.anchorTarget + [0.3, 0, 0], verbose=2, progress=out)
    lines = out.getvalue().splitlines()
    assert result.converged and len(lines) >= result.iterations + 1 and "energy" in lines[0]


def test_solves_in_threads_give_the_bits_of_solves_in_turn():
    """The GIL is released during a solve and the core holds no state: a
    thread pool of solves gives what the same solves give one after
    another."""
    from concurrent.futures import ThreadPoolExecutor
    rest = quenmir.Chain.build(30)
    targets = [rest.anchorTarget + [0.05 * k, -0.02 * k, 0.01] for k in range(8)]
    alone = [quenmir.solve_elastic(rest, t, verbose=0)[0].bodyPose for t in targets]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda t: quenmir.solve_elastic(rest, t, verbose=0)[0].bodyPose, targets))
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(bits(a), bits(b))
    assert threading.active_count() >= 1
