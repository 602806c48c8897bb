"""The chain of N rigid bodies as one object, with the fields, sizes and
meanings of the Octave toolbox's chain struct, and the few functions that
build (Chain.build, Chain.from_curve), check and prestress it. Everything
numeric is done by the compiled functions (the same C++ core as the Octave
toolbox); this file only arranges their inputs and outputs."""
import warnings
from typing import NamedTuple

import numpy as np
from . import _quenmir

# The fields in the order quenmir takes them (after the three counts), each
# with its shape as a function of N. Per-body arrays are 3 x N (7 x N):
# column b is body b, stored in Fortran order so that quenmir reads the
# memory in place, as Octave stores the same arrays.
ARRAY_FIELDS = (
    "axisA", "axisB", "axisC", "distalOffset", "proximalOffset",
    "contactSiteA", "contactSiteB", "bodyPose",
    "restAngleA", "restAngleB", "restAngleC", "anchorTarget", "clampDirections",
)
FIELDS = ("bodyCount", "contactStrength", "contactWidth") + ARRAY_FIELDS
BODY_FIELDS = ARRAY_FIELDS[:8]  # what a step moves


def _shapes(n):
    """Each array field's shape for n bodies and how a message names it."""
    shapes = {name: ((3, n), "(3 x bodyCount)") for name in BODY_FIELDS}
    shapes["bodyPose"] = ((7, n), "(7 x bodyCount)")
    for name in ("restAngleA", "restAngleB", "restAngleC"):
        shapes[name] = ((n - 1,), "(bodyCount-1 angles)")
    shapes["anchorTarget"] = ((3,), "(a point)")
    shapes["clampDirections"] = ((3, 2), "(columns g0, g1)")
    return shapes


def _refused(kind, message):
    """A TypeError or ValueError with the toolbox's identifier for a bad
    argument, chain:badArgument, as chain_build and chain_prestress raise."""
    error = kind(message)
    error.identifier = "chain:badArgument"
    return error


def _real_number(value):
    """value as a float when it is one real number (a Python or NumPy one,
    not a bool), else None."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        return None
    return float(value)


class RestAngleKinkWarning(UserWarning):
    """Rest angles at 0 or pi, where the unsigned bend angle has a kink
    (the Octave toolbox's chain:restAngleKink)."""

    identifier = "chain:restAngleKink"


class RestAngleRangeWarning(UserWarning):
    """Rest angles below 0 or above pi after prestress: their springs pull
    their angles to a kink (the Octave toolbox's chain:restAngleRange)."""

    identifier = "chain:restAngleRange"


class PrestressImbalanceWarning(UserWarning):
    """Forces that no shift of the rest angles balances (the Octave
    toolbox's chain:prestressImbalance)."""

    identifier = "chain:prestressImbalance"


def _refusal(identifier, message):
    """A ValueError with the identifier the Octave toolbox gives the same fault."""
    error = ValueError(message)
    error.identifier = identifier
    return error


def _option_number(caller, name, value):
    """A real number option as a float, or ValueError naming it."""
    identifier = "chain:badArgument" if name in ("n", "kappa") else "chain:badOption"
    if isinstance(value, bool) or np.ndim(value) != 0 or not np.isrealobj(value):
        raise _refusal(identifier, "%s: %s must be a real number, got %r" % (caller, name, value))
    try:
        return float(value)
    except (TypeError, ValueError):
        raise _refusal(identifier, "%s: %s must be a real number, got %r" % (caller, name, value)) from None


def _kappa(caller, kappa, usage):
    """The springs' stiffness as a float > 0, or a TypeError (not a number)
    or ValueError naming it."""
    number = _real_number(kappa)
    if number is None or not (np.isfinite(number) and number > 0):
        raise _refused(TypeError if number is None else ValueError,
                       "%s: the argument (kappa, the springs' stiffness) must be a real finite number > 0, got %r; "
                       "call %s" % (caller, kappa, usage))
    return number


class ChainError(ValueError):
    """A chain whose fields do not have the sizes of a chain; the message
    names the first field that is wrong."""

    identifier = "chain:badChain"


class Columns(NamedTuple):
    """The residuals of a chain by kind: 0-based indices into c and the
    columns of G. Link i (bodies i and i+1) owns 6i .. 6i+5."""

    joint: np.ndarray   # joint gaps x, y, z of every link
    bendA: np.ndarray   # bend angle between the axisA of bodies i and i+1, minus restAngleA[i]: 6i+3
    bendC: np.ndarray   # the same for axisC: 6i+4
    bendB: np.ndarray   # the same for axisB: 6i+5
    bend: np.ndarray    # bendA, bendC and bendB together, ascending
    clamp: np.ndarray   # 6N-6 .. 6N-1: the last body's origin, axisA.g0, axisA.g1, axisC.g0
    anchor: np.ndarray  # 6N .. 6N+2: contactSiteB of body 0 minus anchorTarget
    hard: np.ndarray    # joint, clamp, anchor: what the elastic problem holds exactly


def chain_columns(n):
    """The index sets of the 6n + 3 residuals of a chain of n bodies."""
    links = 6 * np.arange(n - 1)
    joint = np.sort(np.concatenate([links, links + 1, links + 2]))
    bend = np.sort(np.concatenate([links + 3, links + 4, links + 5]))
    clamp = 6 * (n - 1) + np.arange(6)
    anchor = 6 * n + np.arange(3)
    return Columns(joint, links + 3, links + 4, links + 5, bend, clamp, anchor,
                   np.concatenate([joint, clamp, anchor]))


class Chain:
    """A chain of N rigid bodies: the fields of the Octave chain struct.

    bodyCount          N, bodies b = 0 .. N-1 (column b)
    contactStrength    k, the amplitude of the contact energy (energy unit)
    contactWidth       s, the width of the contact energy (length unit)
    axisA, axisB, axisC            3 x N: the frame axes of every body
    distalOffset       3 x N: origin to the joint with the next body
    proximalOffset     3 x N: origin to the joint with the previous body
    contactSiteA, contactSiteB     3 x N: two points fixed on every body;
                       contactSiteB[:, 0] is the anchored point
    bodyPose           7 x N: rows 0..2 the origin, 3..6 the orientation
                       as a unit quaternion w, x, y, z
    restAngleA, restAngleB, restAngleC   N-1 rest bend angles (radians)
    anchorTarget       3: where the anchored point must be
    clampDirections    3 x 2: g0, g1 (the last body's axisA perpendicular
                       to both, its axisC to g0)

    All vectors are world-frame vectors, already turned by the body's
    orientation. Chain.build(N) makes one that meets every constraint.
    """

    __slots__ = FIELDS

    def __init__(self, **fields):
        missing = [name for name in FIELDS if name not in fields]
        unknown = [name for name in fields if name not in FIELDS]
        if missing or unknown:
            raise ChainError("chain: " + "; ".join(
                (["no field " + ", ".join(missing)] if missing else []) +
                (["unknown field " + ", ".join(unknown)] if unknown else [])))
        for name in FIELDS:
            setattr(self, name, fields[name])

    def fields(self):
        """The fields as a dict, arrays shared, not copied."""
        return {name: getattr(self, name) for name in FIELDS}

    def replace(self, **changes):
        """A new chain with some fields replaced; the others are shared."""
        fields = self.fields()
        fields.update(changes)
        return Chain(**fields)

    def copy(self):
        """A chain whose arrays are copies (Fortran order kept)."""
        return Chain(**{name: np.array(value, order="F") if isinstance(value, np.ndarray) else value
                        for name, value in self.fields().items()})

    @classmethod
    def build(cls, n, length=1.0, contactStrength=0.05, contactWidth=1.0, siteOffset=0.35):
        """A chain of n bodies that meets all of its constraints and winds
        through space. Body n-1 is clamped at the origin with axisA = z,
        axisB = x, axisC = y; g0 = x, g1 = y. Every body is a rod of
        `length` along its own axisB; each link turns the frame about an axis
        that leans on all three body axes, so every bend angle lies well
        inside (0, pi). The rest angles are the chain's own bend angles and
        the anchor target its anchored point. Computed by the C++ core, bit
        for bit what the Octave toolbox's chain_build returns."""
        count = _real_number(n)
        if count is None or not (np.isfinite(count) and count >= 1 and count == int(count)):
            raise _refused(TypeError if count is None else ValueError,
                           "Chain.build: the first argument (N) must be a whole number of at least 1, got %r" % (n,))
        n = int(count)
        options = dict(length=length, contactStrength=contactStrength, contactWidth=contactWidth,
                       siteOffset=siteOffset)
        values = [_option_number("Chain.build", name, value) for name, value in options.items()]
        return cls(**_quenmir.chain_build(float(n), *values))

    @classmethod
    def from_curve(cls, points, info=False, **options):
        """A chain whose joints lie on the polyline `points`, at rest as it
        is built (the Octave toolbox's chain_from_curve, bit for bit).

        points: N + 1 points from the free end (the anchored point) to the
        clamped end, as a (3, N+1) or an (N+1, 3) array (a (3, 3) array is
        read as 3 x (N+1): one column per point). Body b is the rod from
        point b to point b+1: axisB along it, the origin at its middle.
        Options (keywords): contactStrength (0.05), contactWidth (h),
        siteOffset (0.35 h) as in Chain.build, h the mean rod length (the
        lengths by default on the curve's own scale); twist (N angles: body b's axisA
        and axisC turned about its axisB from the parallel-transported
        frame); lastAxisA (3: the last body's axisA before the twist); axisA
        ((3, N): every body's axisA given; not with twist or lastAxisA).
        Frames otherwise come by parallel transport from the clamped end.

        The points are moved by the translation -(p[N-1] + p[N]) / 2, which
        brings the last body's origin to the world origin, where the clamp
        holds it. Bend angles within 1e-6 of 0 or pi (kinks of the unsigned
        angle) raise RestAngleKinkWarning. With info=True the result is
        (chain, {"translation": (3,), "kinks": [(link, axis, angle), ...]})."""
        known = ("contactStrength", "contactWidth", "siteOffset", "twist", "axisA", "lastAxisA")
        unknown = [name for name in options if name not in known]
        if unknown:
            raise _refusal("chain:badOption", "Chain.from_curve: unknown option %r; the valid options are %s"
                           % (unknown[0], ", ".join(known)))
        p = np.asarray(points)
        if p.dtype.kind not in "iuf" or p.ndim != 2 or 3 not in p.shape or p.size < 6:
            raise _refusal("chain:badArgument", "Chain.from_curve: points must be a real (3, N+1) or (N+1, 3) array "
                           "with N >= 1, got shape %s of %s" % (_size_text(p.shape), p.dtype))
        columns = np.asarray(p if p.shape[0] == 3 else p.T, dtype=np.float64)
        n = columns.shape[1] - 1
        values = [_option_number("Chain.from_curve", "contactStrength", options.get("contactStrength", 0.05))] + [
            None if options.get(name) is None else _option_number("Chain.from_curve", name, options[name])
            for name in ("contactWidth", "siteOffset")]
        arrays = []
        for name, shape in (("twist", (n,)), ("axisA", (3, n)), ("lastAxisA", (3,))):
            value = options.get(name)
            if value is not None:
                try:
                    value = np.asarray(value, dtype=np.float64)
                except (TypeError, ValueError):
                    raise _refusal("chain:badOption", "Chain.from_curve: %s must be an array of real numbers, got %r"
                                   % (name, value)) from None
                if value.shape != shape and not (name != "axisA" and value.size == shape[0] and value.ndim <= 2):
                    raise _refusal("chain:badOption", "Chain.from_curve: %s must have shape %s, got %s"
                                   % (name, _size_text(shape), _size_text(value.shape)))
                value = np.ravel(value, order="F")
            arrays.append(value)
        fields, translation, kinks = _quenmir.chain_from_curve(np.ravel(columns, order="F"), *values, *arrays)
        if kinks:
            link, axis, angle = kinks[0]
            warnings.warn(RestAngleKinkWarning(
                "Chain.from_curve: %d rest angle(s) lie within 1e-6 of 0 or pi (the first: restAngle%s[%d] = %.3g): "
                "the angle between two axes carries no sign, so a prestress that shifts them past 0 makes their "
                "springs pull into the kink there, and a straight stretch (axisB) has no bending stiffness to first "
                "order. For axisA or axisC, give a twist (twist=0.05 * np.arange(N)) or other frames (axisA=, "
                "lastAxisA=); for axisB, bend the curve slightly" % (len(kinks), axis, link, angle)), stacklevel=2)
        chain = cls(**fields)
        return (chain, {"translation": translation, "kinks": kinks}) if info else chain

    def check(self, caller="Chain.check"):
        """Returns bodyCount when every field has its size; otherwise raises
        ChainError naming the first field that does not, for example
        "Chain.check: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3".
        Only sizes are tested (no copies); quenmir refuses anything but real
        doubles by name."""
        n = self.bodyCount
        if isinstance(n, bool) or not isinstance(n, (int, float, np.integer, np.floating)) \
                or not n >= 1 or n != int(n):
            raise ChainError("%s: chain.bodyCount must be a whole number of at least 1, got %r" % (caller, n))
        n = int(n)
        for name in ("contactStrength", "contactWidth"):
            if np.ndim(getattr(self, name)) != 0:
                raise ChainError("%s: chain.%s must be a number, got shape %s"
                                 % (caller, name, _size_text(np.shape(getattr(self, name)))))
        for name, (shape, meaning) in _shapes(n).items():
            got = np.shape(getattr(self, name))
            if got != shape:
                raise ChainError("%s: chain.%s must be %s %s, got %s"
                                 % (caller, name, _size_text(shape), meaning, _size_text(got)))
        return n

    def inputs(self):
        """quenmir's 18 inputs for this chain: the counts, then the fields,
        each passed flat in body order (a view of a Fortran-ordered field)."""
        n = self.bodyCount
        return (n, 6 * n + 3, 6, self.contactStrength, self.contactWidth) + tuple(
            np.ravel(getattr(self, name), order="F") for name in ARRAY_FIELDS)

    def constraints(self):
        """(c, G, g): quenmir's residuals, their sparse gradient and the
        contact gradient at this chain (see quenmir.evaluate)."""
        self.check("Chain.constraints")
        return _quenmir.evaluate(*self.inputs())

    def lagrangian_hessian(self, multipliers, energyWeight=1.0):
        """The sparse Hessian of multipliers . c + energyWeight * E along the
        chain's rigid motions (see quenmir.lagrangian_hessian)."""
        self.check("Chain.lagrangian_hessian")
        return _quenmir.lagrangian_hessian(*self.inputs(), multipliers, energyWeight)

    def kkt_solve(self, lambda_, kappa, tau, delta, rhs, W=None):
        """(dq, y, inertia, backwardError, report): the Newton step's KKT
        system at this chain, K [dq; y] = rhs, with its inertia (see
        quenmir.kkt_solve). lambda_ holds the 6N + 3 multipliers of all
        residuals (the hard ones in the places of chain_columns(N).hard);
        y comes in the order of chain_columns(N).hard."""
        self.check("Chain.kkt_solve")
        return _quenmir.kkt_solve(*self.inputs(), lambda_, kappa, tau, delta, rhs, W)

    def step(self, dq):
        """The chain moved by the step dq (6N), exactly as the gradients'
        rows mean: a new chain, this one unchanged."""
        n = self.check("Chain.step")
        moved = _quenmir.chain_step(n, *self.inputs()[5:13], dq)
        return self.replace(**{name: np.reshape(array, (-1, n), order="F")
                               for name, array in zip(BODY_FIELDS, moved)})

    def contact_energy(self):
        """The contact energy sum over j of k exp(-|siteA_j - siteB_(j+3)|^2 / s^2),
        computed by the C++ core (the Octave toolbox's chain_contact_energy)."""
        self.check("Chain.contact_energy")
        return _quenmir.contact_energy(*self.inputs())

    def prestress(self, kappa):
        """(chain, multipliers): the rest angles shifted by the least amount
        (in the 2-norm of kappa times the shift, with the multipliers) for
        which this chain, as it stands, is in equilibrium under bend springs
        of stiffness kappa, the contact energy and its hard constraints:
            kappa G_bend c_bend + g + G_hard y = 0,
        one banded KKT solve in the C++ core (the Octave toolbox's
        chain_prestress, bit for bit). The multipliers are y, in the order of
        chain_columns(N).hard; the geometry is unchanged, so every hard
        constraint still holds. Warns RestAngleRangeWarning when rest angles
        leave 0 .. pi (their springs pull the unsigned angle to a kink), and
        PrestressImbalanceWarning when the springs cannot balance the forces
        (frames that never twist, as Chain.from_curve's untwisted ones: give
        them a twist)."""
        self.check("Chain.prestress")
        kappa = _kappa("Chain.prestress", kappa, "chain.prestress(kappa)")
        restA, restB, restC, y, range_ = _quenmir.chain_prestress(*self.inputs(), kappa)
        if range_["outside"]:
            warnings.warn(RestAngleRangeWarning(
                "Chain.prestress: %d rest angle(s) lie outside 0 .. pi (from %.3g to %.3g): the angle between two "
                "axes carries no sign, so where such a spring pulls its angle to 0 or pi the energy has a kink, and "
                "a solver can stall there" % (range_["outside"], range_["lowest"], range_["highest"])), stacklevel=2)
        if range_["imbalance"] > 1e-8:
            warnings.warn(PrestressImbalanceWarning(
                "Chain.prestress: the springs cannot balance the forces on this chain (%.2g of them is left): some "
                "link's three bend axes give it no stiffness about one direction, as along frames that never twist "
                "(Chain.from_curve's parallel transport); give the frames a twist (twist=0.05 * np.arange(N))"
                % range_["imbalance"]), stacklevel=2)
        return self.replace(restAngleA=restA, restAngleB=restB, restAngleC=restC), y

    def kkt_check(self, kappa):
        """How far this chain is from a KKT point of its elastic problem
        (bend springs kappa, contact energy, hard constraints), from the
        evaluation's own outputs, apart from any solver: a dict with hard
        (|c_hard|_inf), dual (|grad + G_h y|_inf, y the least-squares
        multipliers), dualRelative (dual over |grad|_inf + |G_h y|_inf),
        energy and multipliers (y, in the order of chain_columns(N).hard).
        The Octave toolbox's chain_kkt_check."""
        self.check("Chain.kkt_check")
        return _quenmir.kkt_check(*self.inputs(), _kappa("Chain.kkt_check", kappa, "chain.kkt_check(kappa)"))

    def solve(self, target, **options):
        """(chain, result): the resting shape with the anchor at target, by
        the compiled Newton-KKT solver (see quenmir.solve_elastic)."""
        from .solve import _solve
        callback, progress = options.pop("callback", None), options.pop("progress", None)
        return _solve(self, target, callback, progress, options, 3)

    def __repr__(self):
        return "Chain(bodyCount=%r)" % (self.bodyCount,)


def _size_text(shape):
    return " x ".join(str(k) for k in shape) if len(shape) else "a scalar"
