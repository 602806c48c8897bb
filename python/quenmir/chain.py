"""The chain of N rigid bodies as one object, with the fields, sizes and
meanings of the Octave toolbox's chain struct, and the few functions that
build, check and prestress it. Everything numeric is done by the compiled
functions; this file only arranges their inputs and outputs."""
from typing import NamedTuple

import numpy as np
import scipy.sparse
import scipy.sparse.linalg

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


def _rotations(w):
    """Rodrigues for every column of w at once: the rotation matrices
    R = I + (sin t / t) W + 2 (sin(t/2) / t)^2 W^2, shape (count, 3, 3)."""
    t = np.sqrt(np.sum(w * w, axis=0))
    safe = np.where(t > 0, t, 1.0)
    a = np.where(t > 0, np.sin(t) / safe, 1.0)
    b = np.where(t > 0, 2 * (np.sin(t / 2) / safe) ** 2, 0.0)
    x, y, z = w
    zero = np.zeros_like(x)
    W = np.stack([np.stack([zero, -z, y], -1), np.stack([z, zero, -x], -1), np.stack([-y, x, zero], -1)], -2)
    return np.eye(3) + a[:, None, None] * W + b[:, None, None] * (W @ W)


def _quaternions(R):
    """The unit quaternions (w, x, y, z) of rotation matrices R (count, 3, 3),
    shape (4, count), each by the largest of its four candidates (Shepperd),
    so that no division is near zero."""
    tr = R[:, 0, 0] + R[:, 1, 1] + R[:, 2, 2]
    pick = np.argmax(np.stack([tr, R[:, 0, 0], R[:, 1, 1], R[:, 2, 2]]), axis=0)
    q = np.empty((4, R.shape[0]))
    first = pick == 0
    s = 2 * np.sqrt(np.maximum(1 + tr[first], 0))
    r = R[first]
    q[:, first] = [s / 4, (r[:, 2, 1] - r[:, 1, 2]) / s, (r[:, 0, 2] - r[:, 2, 0]) / s, (r[:, 1, 0] - r[:, 0, 1]) / s]
    for k in range(3):
        chosen = pick == k + 1
        i, j = (k + 1) % 3, (k + 2) % 3
        r = R[chosen]
        s = 2 * np.sqrt(np.maximum(1 + 2 * r[:, k, k] - tr[chosen], 0))
        q[0, chosen] = (r[:, j, i] - r[:, i, j]) / s
        q[1 + k, chosen] = s / 4
        q[1 + i, chosen] = (r[:, i, k] + r[:, k, i]) / s
        q[1 + j, chosen] = (r[:, j, k] + r[:, k, j]) / s
    return q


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
        the anchor target its anchored point."""
        count = _real_number(n)
        if count is None or not (np.isfinite(count) and count >= 1 and count == int(count)):
            raise _refused(TypeError if count is None else ValueError,
                           "Chain.build: the first argument (N) must be a whole number of at least 1, got %r" % (n,))
        n = int(count)
        i = np.arange(n - 1)
        w = np.stack([0.32 + 0 * i, 0.26 + 0.08 * np.sin(0.7 * i), 0.38 + 0.06 * np.cos(0.5 * i)])
        turns = _rotations(w)
        frames = np.empty((n, 3, 3))  # columns axisA, axisB, axisC of every body
        frame = np.array([[0.0, 1, 0], [0, 0, 1], [1, 0, 0]])
        frames[n - 1] = frame
        for b in range(n - 2, -1, -1):
            frame = frame @ turns[b]
            frames[b] = frame
        axes = [np.asfortranarray(frames[:, :, k].T) for k in range(3)]
        # Each origin lies half a rod along its own axisB below the joint,
        # which lies half a rod along axisB below the next body's origin.
        rise = (length / 2) * (axes[1][:, :-1] + axes[1][:, 1:])
        origins = np.zeros((3, n), order="F")
        origins[:, :-1] = -np.cumsum(rise[:, ::-1], axis=1)[:, ::-1]
        proximal = np.asfortranarray(-(length / 2) * axes[1])
        pose = np.empty((7, n), order="F")
        pose[:3] = origins
        pose[3:] = _quaternions(frames)
        chain = cls(bodyCount=n, contactStrength=float(contactStrength), contactWidth=float(contactWidth),
                    axisA=axes[0], axisB=axes[1], axisC=axes[2],
                    distalOffset=np.asfortranarray((length / 2) * axes[1]), proximalOffset=proximal,
                    contactSiteA=np.asfortranarray(origins + siteOffset * axes[0]),
                    contactSiteB=np.asfortranarray(origins + proximal), bodyPose=pose,
                    restAngleA=np.zeros(n - 1), restAngleB=np.zeros(n - 1), restAngleC=np.zeros(n - 1),
                    anchorTarget=np.array(origins[:, 0] + proximal[:, 0]),
                    clampDirections=np.asfortranarray([[1.0, 0.0], [0.0, 1.0], [0.0, 0.0]]))
        # With zero rest angles quenmir reports the bend angles themselves.
        c = chain.constraints()[0]
        cols = chain_columns(n)
        chain.restAngleA, chain.restAngleB, chain.restAngleC = c[cols.bendA], c[cols.bendB], c[cols.bendC]
        return chain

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
        """The contact energy sum over j of k exp(-|siteA_j - siteB_(j+3)|^2 / s^2)."""
        self.check("Chain.contact_energy")
        d = self.contactSiteA[:, :-3] - self.contactSiteB[:, 3:]
        return float(np.sum(self.contactStrength * np.exp(-np.sum(d * d, axis=0) / self.contactWidth ** 2)))

    def prestress(self, kappa):
        """(chain, multipliers): the rest angles shifted by the least amount
        (in the 2-norm of kappa times the shift) for which this chain, as it
        stands, is in equilibrium under bend springs of stiffness kappa, the
        contact energy and its hard constraints:
            kappa G_bend c_bend + g + G_hard y = 0,
        one sparse solve with A A' (A = [G_bend, G_hard], 6N x 6N). The
        multipliers are y, in the order of chain_columns(N).hard; the
        geometry is unchanged, so every hard constraint still holds."""
        n = self.check("Chain.prestress")
        number = _real_number(kappa)
        if number is None or not (np.isfinite(number) and number > 0):
            raise _refused(TypeError if number is None else ValueError,
                           "Chain.prestress: the argument (kappa, the springs' stiffness) must be a real finite "
                           "number > 0, got %r; call chain.prestress(kappa)" % (kappa,))
        kappa = number
        cols = chain_columns(n)
        c, G, g = self.constraints()
        A = scipy.sparse.hstack([G[:, cols.bend], G[:, cols.hard]], format="csc")
        rhs = -(g + kappa * (G[:, cols.bend] @ c[cols.bend]))
        z = A.T @ scipy.sparse.linalg.spsolve((A @ A.T).tocsc(), rhs)
        nb = cols.bend.size
        shift = np.zeros(6 * n + 3)
        shift[cols.bend] = z[:nb] / kappa  # added to the bend residuals, so taken from the rest angles
        return self.replace(restAngleA=self.restAngleA - shift[cols.bendA],
                            restAngleB=self.restAngleB - shift[cols.bendB],
                            restAngleC=self.restAngleC - shift[cols.bendC]), z[nb:]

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
