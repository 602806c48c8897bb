% QUENMIR_CHAIN_PRESTRESS  The compiled core of chain_prestress: rest angles at which a chain is at rest.
%
%   [restAngleA, restAngleB, restAngleC, y, range] = quenmir_chain_prestress(<quenmir's 18 inputs>, kappa)
%
%   The rest angles shifted by the least amount (in the 2-norm of kappa
%   times the shift, together with the multipliers y) for which the chain as
%   it stands is in equilibrium under bend springs of stiffness kappa, its
%   contact energy and its hard constraints (solver/chain_prestress.h: one
%   banded KKT solve). restAngle* are 1 x N-1, y (3N+6 x 1) the hard
%   multipliers in the order of chain_columns(N).hard, range [count lowest
%   highest imbalance]: over all rest angles, count those outside 0 .. pi;
%   imbalance |grad + G_bend z + G_h y|_inf / |grad|_inf, the force the
%   springs could not balance (rounding level when they can). Call
%   chain_prestress(chain, kappa): it returns the chain and warns.
%
%   Errors: those of quenmir's inputs, and
%     quenmir:argumentCount  quenmir_chain_prestress takes 19 inputs (quenmir's 18, kappa) ...
%     chain:badArgument      chain_prestress: the second argument (kappa, ...) must be a real finite number > 0
