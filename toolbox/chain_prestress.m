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
% one sparse Cholesky solve with G G' (6N x 6N).  multipliers is that y
% (the hard constraints' forces, in the order of cols.hard).  The chain's
% geometry is not changed, so every hard constraint still holds.
%
% The shift is not bounded: strong contact along a long chain can ask for
% rest angles below 0 or above pi (a coil of 1000 bodies with contact
% 0.05 / 1.5 gets 15 of its 2997 below 0).  The bend angles carry no sign,
% so such a spring pulls its angle to 0 (or pi), where the energy has a
% kink and no smooth minimum; the function then warns (chain:restAngleRange).
function [chain, multipliers] = chain_prestress(chain, kappa)
  usage = 'chain_prestress(chain, kappa)';
  N = chain_check(chain, 'chain_prestress', 'first', usage);
  check_chain_values(chain, 'chain_prestress');
  if (nargin < 2 || ~isnumeric(kappa) || ~isreal(kappa) || numel(kappa) ~= 1 || ~(kappa > 0) || ~isfinite(kappa))
    got = 'nothing';
    if (nargin >= 2)
      got = sprintf('a %d x %d %s', size(kappa, 1), size(kappa, 2), class(kappa));
      if (isnumeric(kappa) && numel(kappa) == 1)
        got = num2str(kappa);
      end
    end
    error('chain:badArgument', ['chain_prestress: the second argument (kappa, the springs'' stiffness) must be ', ...
                                'a real finite number > 0, got %s; call %s'], got, usage);
  end
  cols = chain_columns(N);
  state = elastic_evaluate(chain, cols, kappa);
  A = [state.G(:, cols.bend), state.Gh];
  z = A.' * ((A * A.') \ (-state.grad));
  nb = numel(cols.bend);
  bend = zeros(6 * N + 3, 1);
  bend(cols.bend) = z(1:nb) / kappa;   % added to the bend residuals, so taken from the rest angles
  chain.restAngleA = chain.restAngleA - bend(cols.bendA).';
  chain.restAngleB = chain.restAngleB - bend(cols.bendB).';
  chain.restAngleC = chain.restAngleC - bend(cols.bendC).';
  multipliers = z(nb+1:end);
  rests = [chain.restAngleA(:); chain.restAngleB(:); chain.restAngleC(:)];
  outside = sum(rests < 0 | rests > pi);
  if (outside > 0)
    warning('chain:restAngleRange', ['chain_prestress: %d rest angle(s) lie outside 0 .. pi (from %.3g to %.3g): ', ...
                                     'the angle between two axes carries no sign, so where such a spring pulls its ', ...
                                     'angle to 0 or pi the energy has a kink, and a solver can stall there'], ...
            outside, min(rests), max(rests));
  end
end
