% CHAIN_PRESTRESS  Shift the rest angles so that the chain, as it stands, is at rest under its springs and contact energy.
%
%   chain = chain_prestress(chain, kappa)
%   [chain, multipliers] = chain_prestress(chain, kappa)
%
% A chain from chain_build meets every constraint, but its contact energy
% pushes bodies three apart away from each other, so it is not an
% equilibrium of the elastic problem of solve_elastic_newton (springs on the
% bend residuals with stiffness kappa, energy per rad^2; joints, clamp and
% anchor held).  In a long chain those pushes add up along the chain, and the
% nearest equilibrium can lie arbitrarily far away.  This function shifts the
% rest angles by the least amount (in the 2-norm of kappa times the shift)
% for which the chain as it stands is in equilibrium:
%
%   kappa G_bend c_bend + g + G_hard y = 0,
%
% one banded KKT solve of [G_bend G_bend', G_h; G_h', -I], whose first block
% row is G G' x = -grad (the compiled quenmir_chain_prestress; Python's
% Chain.prestress gives the same bits).  multipliers is that y (the hard
% constraints' forces, in the order of cols.hard).  The chain's
% geometry is not changed, so every hard constraint still holds.
%
% The shift is not bounded: strong contact along a long chain can ask for
% rest angles below 0 or above pi (a coil of 1000 bodies with contact
% 0.05 / 1.5 gets 15 of its 2997 below 0).  The bend angles carry no sign,
% so such a spring pulls its angle to 0 (or pi), where the energy has a
% kink and no smooth minimum; the function then warns (chain:restAngleRange).
%
% Where no shift balances the forces (a link whose three bend axes give it
% no stiffness about some direction, as along the untwisted frames of
% chain_from_curve, where the springs cannot resist a twist), the least
% squares shift leaves a force unbalanced and the function warns
% (chain:prestressImbalance): give such frames a twist.
function [chain, multipliers] = chain_prestress(chain, kappa)
  usage = 'chain_prestress(chain, kappa)';
  [N, values] = chain_check(chain, 'chain_prestress', 'first', usage);
  check_chain_values(chain, 'chain_prestress');
  if (nargin < 2)
    kappa = [];
  end
  check_kappa_argument('chain_prestress', usage, nargin >= 2, kappa);
  args = chain_module_arguments(values, N);
  try
    [chain.restAngleA, chain.restAngleB, chain.restAngleC, multipliers, range] = ...
        quenmir_chain_prestress(args{:}, double(kappa));
  catch err
    error(err.identifier, '%s', regexprep(err.message, '^quenmir_chain_prestress: ', ''));
  end
  if (range(1) > 0)
    warning('chain:restAngleRange', ['chain_prestress: %d rest angle(s) lie outside 0 .. pi (from %.3g to %.3g): ', ...
                                     'the angle between two axes carries no sign, so where such a spring pulls its ', ...
                                     'angle to 0 or pi the energy has a kink, and a solver can stall there'], ...
            range(1), range(2), range(3));
  end
  if (range(4) > 1e-8)
    warning('chain:prestressImbalance', ['chain_prestress: the springs cannot balance the forces on this chain ', ...
            '(%.2g of them is left): some link''s three bend axes give it no stiffness about one direction, as ', ...
            'along frames that never twist (chain_from_curve''s parallel transport); give the frames a twist ', ...
            '(chain_from_curve(points, struct(''twist'', 0.05 * (0:N-1))))'], range(4));
  end
end
