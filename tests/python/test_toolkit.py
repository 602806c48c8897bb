"""The toolkit's numerics through Python: Chain.build and Chain.from_curve
give the Octave toolbox's chains bit for bit (both call the same C++ core),
Chain.from_curve's chain is at rest and its kinks are warned of, and its
refusals name the argument."""
import os
import subprocess
import warnings

import numpy as np
import pytest

import quenmir
from conftest import SOURCE_DIR, bits


def curve(n, noise=0.0):
    """A winding 3D polyline of n + 1 points with a deterministic jitter."""
    s = np.linspace(0.0, 6.0, n + 1)
    jitter = noise * np.sin(np.arange(n + 1) * 12.9898) % 1.0
    return np.stack([2 * np.cos(s) + jitter, np.sin(2 * s) - jitter, 0.5 * s])


def octave_chains(calls):
    """The chains that Octave's toolbox returns for `calls` (Octave
    expressions over the points P, given bit for bit), each as a dict of
    fields of float64 arrays, flat in column-major order."""
    octave = os.environ.get("QUENMIR_OCTAVE_CLI")
    module = os.environ.get("QUENMIR_MODULE_DIR")
    if not octave or not module or not os.path.exists(os.path.join(module, "quenmir_chain_from_curve.mex")):
        pytest.skip("no Octave module in this build")
    points = curve(40, noise=0.01)
    hexes = " ".join("%016x" % word for word in bits(points.ravel(order="F")))
    script = ["addpath('%s'); addpath('%s');" % (module, os.path.join(SOURCE_DIR, "toolbox")),
              "P = reshape(hex2num(strsplit('%s')), 3, []);" % hexes]
    for k, call in enumerate(calls):
        script.append("c = %s; f = fieldnames(c); for k = 1:numel(f), v = c.(f{k}); "
                      "printf('%d %%s %%s\\n', f{k}, sprintf('%%s ', num2hex(v(:))')); end" % (call, k))
    run = subprocess.run([octave, "--no-history", "--no-window-system", "--norc", "--eval", "\n".join(script)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    chains = [dict() for _ in calls]
    for line in run.stdout.strip().split("\n"):
        words = line.split()
        # num2hex of a matrix gives rows of 16 digits; printf ran them together.
        digits = "".join(words[2:])
        values = np.array([int(digits[i:i + 16], 16) for i in range(0, len(digits), 16)], dtype=np.uint64)
        chains[int(words[0])][words[1]] = values.view(np.float64)
    return points, chains


def test_octave_and_python_build_the_same_bits():
    twist = "0.03 * (0:39)"
    points, chains = octave_chains([
        "chain_build(60, struct('length', 1.3, 'contactStrength', 0.02, 'contactWidth', 1.5, 'siteOffset', 0.2))",
        "chain_from_curve(P)",
        "chain_from_curve(P, struct('twist', %s, 'contactWidth', 0.4))" % twist,
        "chain_from_curve(P, struct('axisA', repmat([0; 0.3; 1], 1, 40), 'siteOffset', 0.1))",
    ])
    ours = [
        quenmir.Chain.build(60, length=1.3, contactStrength=0.02, contactWidth=1.5, siteOffset=0.2),
        quenmir.Chain.from_curve(points),
        quenmir.Chain.from_curve(points, twist=0.03 * np.arange(40), contactWidth=0.4),
        quenmir.Chain.from_curve(points.T, axisA=np.tile([[0.0], [0.3], [1.0]], (1, 40)), siteOffset=0.1),
    ]
    for theirs, chain in zip(chains, ours):
        assert sorted(theirs) == sorted(quenmir.chain.FIELDS)
        for name, values in theirs.items():
            np.testing.assert_array_equal(bits(np.ravel(getattr(chain, name), order="F")), bits(values),
                                          err_msg=name)


@pytest.mark.filterwarnings("ignore::quenmir.RestAngleRangeWarning")
def test_prestress_and_the_check_are_octaves():
    _, chains = octave_chains([
        "chain_prestress(chain_build(30, struct('contactWidth', 1.5)), 0.5)",
        "chain_prestress(chain_from_curve(P, struct('twist', 0.05 * (0:39))), 1)",
    ])
    ours = [quenmir.Chain.build(30, contactWidth=1.5).prestress(0.5)[0],
            quenmir.Chain.from_curve(curve(40, noise=0.01), twist=0.05 * np.arange(40)).prestress(1.0)[0]]
    for theirs, chain in zip(chains, ours):
        for name in ("restAngleA", "restAngleB", "restAngleC"):
            np.testing.assert_array_equal(bits(getattr(chain, name)), bits(theirs[name]), err_msg=name)
        check = chain.kkt_check(1.0 if chain.bodyCount == 40 else 0.5)
        assert check["hard"] < 1e-13 and check["dualRelative"] < 1e-10


def test_prestress_warns_where_the_springs_cannot_balance():
    t = 0.05 * np.arange(201)
    arc = np.stack([3 * np.cos(t), 3 * np.sin(t), 0 * t])
    with pytest.warns(quenmir.PrestressImbalanceWarning, match="give the frames a twist"):
        quenmir.Chain.from_curve(arc).prestress(1.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        chain, y = quenmir.Chain.from_curve(arc, twist=0.05 * np.arange(200)).prestress(1.0)
    assert y.shape == (3 * 200 + 6,) and chain.kkt_check(1.0)["dualRelative"] < 1e-10
    for bad in (0.0, -1.0, float("nan"), np.ones(2), "stiff", True):
        with pytest.raises((TypeError, ValueError), match="kappa"):
            quenmir.Chain.build(5).prestress(bad)
        with pytest.raises((TypeError, ValueError), match="kappa"):
            quenmir.Chain.build(5).kkt_check(bad)


def test_from_curve_is_at_rest_and_placed_at_the_clamp():
    points = curve(80, noise=0.01)
    chain, info = quenmir.Chain.from_curve(points, info=True)
    c = chain.constraints()[0]
    cols = quenmir.chain_columns(80)
    assert np.all(c[cols.bend] == 0) and np.abs(c).max() < 1e-13
    np.testing.assert_array_equal(info["translation"], -(0.5 * (points[:, -2] + points[:, -1])))
    np.testing.assert_allclose(chain.contactSiteB[:, 0], points[:, 0] + info["translation"], atol=1e-14)
    assert info["kinks"] == []


def test_from_curve_warns_of_kinks():
    t = np.linspace(0, 1, 21)
    planar = np.stack([np.cos(t), np.sin(t), 0 * t])
    with pytest.warns(quenmir.RestAngleKinkWarning, match=r"19 rest angle\(s\).*restAngleA\[0\] = 0"):
        chain, info = quenmir.Chain.from_curve(planar, info=True, lastAxisA=[0, 0, 1])
    assert [kink[:2] for kink in info["kinks"]] == [(i, "A") for i in range(19)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quenmir.Chain.from_curve(planar)  # the default frame leans off the plane's normal


@pytest.mark.parametrize("points, options, error, words", [
    (np.zeros((2, 4)), {}, ValueError, "points must be a real (3, N+1) or (N+1, 3) array"),
    (np.zeros((3, 1)), {}, ValueError, "points must be a real (3, N+1)"),
    (np.array([["a", "b"], ["c", "d"], ["e", "f"]]), {}, ValueError, "points must be a real"),
    ([[0, 1, 1], [0, 0, 0], [0, 0, 0]], {}, ValueError, "points(:, 2) and points(:, 3) are equal"),
    ([[0, 1, 0], [0, 0, 0], [0, 0, 0]], {}, ValueError, "turns back on itself"),
    ([[0, 1, 1], [0, np.nan, 1], [0, 0, 0]], {}, ValueError, "points(:, 2) must be finite"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"colour": 1}, ValueError, "unknown option 'colour'"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"contactWidth": 0}, ValueError, "opts.contactWidth must be"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"contactWidth": "wide"}, ValueError, "contactWidth must be a real number"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"twist": [1, 2, 3]}, ValueError, "twist must have shape 2"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"axisA": np.eye(3)}, ValueError, "axisA must have shape 3 x 2"),
    ([[0, 1, 1], [0, 0, 1], [0, 0, 0]], {"axisA": [[1, 0], [0, 0], [0, 1]]}, ValueError,
     "opts.axisA(:, 1) must stand off the rod of body 0"),
])
def test_from_curve_refuses_by_name(points, options, error, words):
    with pytest.raises(error) as refused:
        quenmir.Chain.from_curve(points, **options)
    assert words in str(refused.value)
