% CHAIN_PRESTRESS_REFERENCE  The toolbox's chain_prestress as it was written in Octave (one sparse
% solve with A A') before it became a call of the compiled core: the oracle it is checked against.
%
%   [chain, multipliers] = chain_prestress_reference(chain, kappa)
function [chain, multipliers] = chain_prestress_reference(chain, kappa)
  N = chain.bodyCount;
  cols = chain_columns(N);
  [c, G, g] = chain_constraints(chain);
  grad = kappa * (G(:, cols.bend) * c(cols.bend)) + g;
  A = [G(:, cols.bend), G(:, cols.hard)];
  z = A.' * ((A * A.') \ (-grad));
  nb = numel(cols.bend);
  bend = zeros(6 * N + 3, 1);
  bend(cols.bend) = z(1:nb) / kappa;   % added to the bend residuals, so taken from the rest angles
  chain.restAngleA = chain.restAngleA - bend(cols.bendA).';
  chain.restAngleB = chain.restAngleB - bend(cols.bendB).';
  chain.restAngleC = chain.restAngleC - bend(cols.bendC).';
  multipliers = z(nb+1:end);
end
