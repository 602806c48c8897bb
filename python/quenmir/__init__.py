"""quenmir: the constraints of a chain of N rigid bodies with their exact
sparse derivatives, the Hessian of the Lagrangian and the chain's exact
motion, compiled, over NumPy arrays and scipy.sparse matrices."""
from ._quenmir import version as __version__
from ._quenmir import evaluate, lagrangian_hessian, chain_step
