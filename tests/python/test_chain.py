"""The Python Chain: built as the Octave toolbox builds it (every residual
zero), checked by name, moved by the compiled step consistently with the
gradient's rows, prestressed into an equilibrium."""
import os
import subprocess

import numpy as np
import pytest

import quenmir
from conftest import SOURCE_DIR, bits


@pytest.mark.parametrize("n", [1, 2, 3, 4, 7, 60])
def test_a_built_chain_meets_every_constraint(n):
    chain = quenmir.Chain.build(n)
    assert chain.check() == n
    c, G, g = chain.constraints()
    assert np.abs(c).max() < 1e-12 * max(n, 10)
    assert G.shape == (6 * n, 6 * n + 3) and G.nnz == 42 * n - 9
    for name in ("axisA", "contactSiteB", "bodyPose", "clampDirections"):
        assert getattr(chain, name).flags.f_contiguous
    for rest in (chain.restAngleA, chain.restAngleB, chain.restAngleC):
        assert rest.shape == (n - 1,) and np.all((rest > 0.05) & (rest < np.pi - 0.05))


def test_built_like_the_octave_toolbox():
    octave = os.environ.get("QUENMIR_OCTAVE_CLI")
    module = os.environ.get("QUENMIR_MODULE_DIR")
    if not octave or not module or not os.path.exists(os.path.join(module, "quenmir.mex")):
        pytest.skip("no Octave module in this build")
    n = 60  # every quaternion branch but one (the axisB one) occurs
    chain = quenmir.Chain.build(n, length=1.3, contactStrength=0.02, contactWidth=1.5, siteOffset=0.2)
    script = ("addpath('%s'); addpath('%s'); c = chain_build(%d, struct('length', 1.3, 'contactStrength', 0.02, "
              "'contactWidth', 1.5, 'siteOffset', 0.2)); f = fieldnames(c); for k = 1:numel(f), "
              "printf('%%s %%s\\n', f{k}, sprintf('%%.17g ', c.(f{k}))); end"
              % (module, os.path.join(SOURCE_DIR, "toolbox"), n))
    run = subprocess.run([octave, "--no-history", "--no-window-system", "--norc", "--eval", script],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    fields = {line.split()[0]: np.array(line.split()[1:], dtype=float) for line in run.stdout.strip().split("\n")}
    assert sorted(fields) == sorted(quenmir.chain.FIELDS)
    for name, values in fields.items():
        np.testing.assert_allclose(np.ravel(getattr(chain, name), order="F"), values, rtol=1e-13, atol=1e-14,
                                   err_msg=name)


def test_check_names_the_field():
    n = 5
    cases = [
        ("axisA", lambda a: a.T, "chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3"),
        ("bodyPose", lambda a: a[:3], "chain.bodyPose must be 7 x 5 (7 x bodyCount), got 3 x 5"),
        ("restAngleB", lambda a: a[:3], "chain.restAngleB must be 4 (bodyCount-1 angles), got 3"),
        ("anchorTarget", lambda a: a.reshape(3, 1), "chain.anchorTarget must be 3 (a point), got 3 x 1"),
        ("clampDirections", lambda a: a.T, "chain.clampDirections must be 3 x 2 (columns g0, g1), got 2 x 3"),
        ("contactWidth", lambda a: np.ones(2), "chain.contactWidth must be a number, got shape 2"),
        ("bodyCount", lambda a: 4.5, "chain.bodyCount must be a whole number of at least 1, got 4.5"),
        ("bodyCount", lambda a: 6, "chain.axisA must be 3 x 6 (3 x bodyCount), got 3 x 5"),
    ]
    for name, change, message in cases:
        chain = quenmir.Chain.build(n)
        setattr(chain, name, change(getattr(chain, name)))
        with pytest.raises(quenmir.ChainError) as refused:
            chain.constraints()
        assert str(refused.value) == "Chain.constraints: " + message
    with pytest.raises(quenmir.ChainError, match="no field axisC"):
        quenmir.Chain(**{k: v for k, v in quenmir.Chain.build(2).fields().items() if k != "axisC"})


@pytest.mark.parametrize("call, argument, error, message", [
    # the same words as chain_build and chain_prestress in Octave
    (lambda a: quenmir.Chain.build(a), 0, ValueError,
     "Chain.build: the first argument (N) must be a whole number of at least 1, got 0"),
    (lambda a: quenmir.Chain.build(a), 2.5, ValueError,
     "Chain.build: the first argument (N) must be a whole number of at least 1, got 2.5"),
    (lambda a: quenmir.Chain.build(a), float("inf"), ValueError,
     "Chain.build: the first argument (N) must be a whole number of at least 1, got inf"),
    (lambda a: quenmir.Chain.build(a), "5", TypeError,
     "Chain.build: the first argument (N) must be a whole number of at least 1, got '5'"),
    (lambda a: quenmir.Chain.build(a), True, TypeError,
     "Chain.build: the first argument (N) must be a whole number of at least 1, got True"),
    (lambda a: quenmir.Chain.build(3).prestress(a), "1", TypeError,
     "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite number > 0, got '1'; "
     "call chain.prestress(kappa)"),
    (lambda a: quenmir.Chain.build(3).prestress(a), -2, ValueError,
     "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite number > 0, got -2; "
     "call chain.prestress(kappa)"),
    (lambda a: quenmir.Chain.build(3).prestress(a), float("nan"), ValueError,
     "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite number > 0, got nan; "
     "call chain.prestress(kappa)"),
    (lambda a: quenmir.Chain.build(3).prestress(a), 1j, TypeError,
     "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite number > 0, got 1j; "
     "call chain.prestress(kappa)"),
    (lambda a: quenmir.Chain.build(3).prestress(a), np.ones(2), TypeError,
     "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite number > 0, "
     "got array([1., 1.]); call chain.prestress(kappa)"),
])
def test_arguments_refused_by_name(call, argument, error, message):
    with pytest.raises(error) as refused:
        call(argument)
    assert type(refused.value) is error
    assert str(refused.value) == message
    assert refused.value.identifier == "chain:badArgument"


def test_whole_numbers_of_any_type_build():
    for n in (4, 4.0, np.int32(4), np.float64(4)):
        chain = quenmir.Chain.build(n)
        assert chain.bodyCount == 4 and type(chain.bodyCount) is int
    assert quenmir.Chain.build(3).prestress(np.float32(0.5))[0].bodyCount == 3


def test_the_step_moves_the_chain_as_the_gradient_rows_mean():
    n = 4
    chain = quenmir.Chain.build(n).step(0.2 * np.random.default_rng(5).standard_normal(6 * n))
    c, G, g = chain.constraints()
    same = chain.step(np.zeros(6 * n))
    for name in quenmir.chain.BODY_FIELDS:
        np.testing.assert_array_equal(bits(getattr(same, name)), bits(getattr(chain, name)))
    h = 1e-6
    worst = 0.0
    for r in range(6 * n):
        e = np.zeros(6 * n)
        e[r] = h
        difference = (chain.step(e).constraints()[0] - chain.step(-e).constraints()[0]) / (2 * h)
        worst = max(worst, np.abs(difference - G[r].toarray().ravel()).max())
    assert worst < 1e-8, "largest difference from central differences %.1e" % worst


def test_prestress_makes_the_chain_an_equilibrium():
    n, kappa = 12, 0.7
    built = quenmir.Chain.build(n, contactStrength=0.3)
    chain, y = built.prestress(kappa)
    cols = quenmir.chain_columns(n)
    c, G, g = chain.constraints()
    assert chain.axisA is built.axisA and np.abs(c[cols.hard]).max() < 1e-12
    residual = kappa * (G[:, cols.bend] @ c[cols.bend]) + g + G[:, cols.hard] @ y
    assert np.abs(residual).max() < 1e-12 and np.abs(g).max() > 1e-3
    assert not np.array_equal(chain.restAngleA, built.restAngleA)


def test_columns_split_the_residuals():
    for n in (1, 2, 5):
        cols = quenmir.chain_columns(n)
        assert np.array_equal(np.sort(np.concatenate([cols.bend, cols.hard])), np.arange(6 * n + 3))
        assert np.array_equal(np.sort(np.concatenate([cols.bendA, cols.bendB, cols.bendC])), cols.bend)
        assert cols.hard.size == 3 * n + 6
