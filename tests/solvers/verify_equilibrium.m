% VERIFY_EQUILIBRIUM  Check a solver's answer apart from the solver, from quenmir's outputs alone.
%
%   v = verify_equilibrium(chain, target, kappa)
%
% v.hard: |c_hard|_inf; v.dual: |grad E + G_hard y|_inf with y the
% least-squares multipliers (y = -(G_h' G_h) \ (G_h' grad E)); v.dualRelative:
% v.dual over the largest force in play, |grad E|_inf + |G_h y|_inf (energy
% per length or per radian); v.energy: E = kappa/2 |c_bend|^2 + the contact
% energy; v.tip: the distance of the tip from target.
function v = verify_equilibrium(chain, target, kappa)
  cols = chain_columns(chain.bodyCount);
  [c, G, g] = quenmir_call(chain);
  grad = kappa * (G(:, cols.bend) * c(cols.bend)) + g;
  Gh = G(:, cols.hard);
  y = -((Gh.' * Gh) \ (Gh.' * grad));
  force = Gh * y;
  v.hard = norm(c(cols.hard), inf);
  v.dual = norm(grad + force, inf);
  v.dualRelative = v.dual / max(norm(grad, inf) + norm(force, inf), realmin);
  v.energy = (kappa / 2) * sum(c(cols.bend) .^ 2) + chain_contact_energy(chain);
  v.tip = norm(chain.contactSiteB(:, 1) - target(:));
end

% quenmir's own outputs, called directly (not through the toolbox's wrapper).
function [c, G, g] = quenmir_call(chain)
  N = chain.bodyCount;
  [c, G, g] = quenmir(N, 6*N + 3, 6, chain.contactStrength, chain.contactWidth, chain.axisA, chain.axisB, ...
                      chain.axisC, chain.distalOffset, chain.proximalOffset, chain.contactSiteA, chain.contactSiteB, ...
                      chain.bodyPose, chain.restAngleA, chain.restAngleB, chain.restAngleC, ...
                      chain.anchorTarget, chain.clampDirections);
end
