% SOLVE_ELASTIC_SQP  The elastic chain of solve_elastic_equilibrium, solved by Octave's sqp.
%
%   [chain, info, iterations] = solve_elastic_sqp(chain, target)
%   [chain, info, iterations] = solve_elastic_sqp(chain, target, kappa)
%
% Octave only: MATLAB has no sqp (use fmincon the same way, see the README).
%
% sqp owns a fixed coordinate vector x, and the chain it stands for is
% apply_chain_step(chain, x).  The objective returns the energy and,
% as its gradient, kappa * G_bend * c_bend + g pulled back to x by
% chain_pullback; the equality constraints return the hard residuals
% and, as their Jacobian, the transpose of their pulled-back columns of G.
% info is sqp's exit code (101: converged).
function [chain, info, iterations] = solve_elastic_sqp(chain, target, kappa)
  if (nargin < 3)
    kappa = 1;
  end
  base = chain;
  base.anchorTarget = target(:);
  cols = chain_columns(chain.bodyCount);
  energy = @(x) elastic_energy(base, cols, kappa, x);
  energyGradient = @(x) elastic_gradient(base, cols, kappa, x);
  hard = @(x) hard_residuals(base, cols, x);
  hardJacobian = @(x) hard_jacobian(base, cols, x);
  x0 = zeros(6 * chain.bodyCount, 1);
  [x, ~, info, iterations] = sqp(x0, {energy, energyGradient}, {hard, hardJacobian}, [], [], [], 500, 1e-10);
  chain = apply_chain_step(base, x);
end

function E = elastic_energy(base, cols, kappa, x)
  chain = apply_chain_step(base, x);
  c = chain_constraints(chain);
  E = (kappa / 2) * sum(c(cols.bend) .^ 2) + chain_contact_energy(chain);
end

function grad = elastic_gradient(base, cols, kappa, x)
  [c, G, g] = chain_constraints(apply_chain_step(base, x));
  grad = full(chain_pullback(x, kappa * (G(:, cols.bend) * c(cols.bend)) + g));
end

function r = hard_residuals(base, cols, x)
  c = chain_constraints(apply_chain_step(base, x));
  r = c(cols.hard);
end

function J = hard_jacobian(base, cols, x)
  [~, G] = chain_constraints(apply_chain_step(base, x));
  J = full(chain_pullback(x, G(:, cols.hard))).';
end
